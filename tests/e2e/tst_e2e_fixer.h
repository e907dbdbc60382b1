#ifndef TST_E2E_FIXER_H
#define TST_E2E_FIXER_H

// The e2e suite of q6snfixer, one class over several source files: the basic runs and
// the buzzer (tst_e2e_fixer.cpp), the fault matrix (_matrix), the station options
// (_options), the verdicts, the board copy and interruptions (_verdicts), the run
// journal (_journal), and what the technician hears and reads beyond them (_technician).

#include <QObject>

class tst_E2EFixer : public QObject
{
    Q_OBJECT

private slots:
    void provisionsModule();
    void lowerCaseSerialIsWrittenInUpperCase();
    void faultMatrix_data();
    void faultMatrix();
    void lateSerialAnswer_data();
    void lateSerialAnswer();
    void invalidSerialNumberTouchesNothing();
    void versionSwitchWritesNoSystemLog_data();
    void versionSwitchWritesNoSystemLog();
    void buzzerSoundsThreeBeeps();
    void readIdentifiesOnly_data();
    void readIdentifiesOnly();
    void readWithSerialSendsNothing();
    void jsonReport_data();
    void jsonReport();
    void lineSettingsComeBack_data();
    void lineSettingsComeBack();
    void provisionsOverSlowLine_data();
    void provisionsOverSlowLine();
    void refusedArgumentsSendNothing_data();
    void refusedArgumentsSendNothing();
    void moduleTextIsEscaped_data();
    void moduleTextIsEscaped();
    void portRule_data();
    void portRule();
    void buzzerThatTakesNothing();
    void verdictNamesTheCause_data();
    void verdictNamesTheCause();
    void boardCopyWarning_data();
    void boardCopyWarning();
    void interruptedRun_data();
    void interruptedRun();
    void journalKeepsTheRun();
    void killedRunIsReportedAndShown();
    void interruptedRunIsCompleted();
    void twoRunsOnOneBoard();
    void numberOnAnotherModuleIsWarned();
    void journalUnavailable_data();
    void journalUnavailable();
    void readVerdict_data();
    void readVerdict();
    void serialRefusalSaysWhy_data();
    void serialRefusalSaysWhy();
    void outcomeIsHeardAndLogged_data();
    void outcomeIsHeardAndLogged();
};

#endif // TST_E2E_FIXER_H
