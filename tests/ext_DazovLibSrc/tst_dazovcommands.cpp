// The command table's lookup: what a font download must not be sent as.

#include "DazovCommands.h"

#include <QtTest>

using namespace DAZOV_TSXLIB;

class tst_DazovCommands : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
};

void tst_DazovCommands::lookup_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("known");
    for (const uint16_t code : kAllCommands)
        QTest::newRow(qPrintable(QString::number(code, 16))) << int(code) << true;
    // Gaps between the codes, the ends of the range, and the Pecr bytes, which are no Hecr
    // commands.
    for (const int code : {0x0000, 0x000E, 0x000F, 0x5001, 0x5005, 0x500D, 0x800C, 0x8008, 0x8301,
                           0x9113, 0x981D, 0xA001, 0xFFFF})
        QTest::newRow(qPrintable(QStringLiteral("unknown %1").arg(code, 0, 16))) << code << false;
}

void tst_DazovCommands::lookup()
{
    QFETCH(int, code);
    QTEST(IsKnownCommand(static_cast<uint16_t>(code)), "known");
}

QTEST_GUILESS_MAIN(tst_DazovCommands)
#include "tst_dazovcommands.moc"
