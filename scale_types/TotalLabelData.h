#ifndef TOTALLABELDATA_H
#define TOTALLABELDATA_H

#include <QDateTime>
#include <QString>

// A total label: the counters and texts of a closed sale or shift, printed on a label
// format of its own.
struct MTotalLabelData
{
    qint32 fLabel = 0;
    qint32 fCount = 0;
    qint64 fCount2 = 0;
    QString fText1;
    QString fText2;
    QString fText3;
    // Kept for the screens that show a total; the label carries them in its texts.
    double fTotalWeight = 0.0;
    double fTotalPrice = 0.0;
    QDateTime fDateTime;
    QString fText4;
    qint32 fNumber = 0;
    QString fText5;
};

#endif // TOTALLABELDATA_H
