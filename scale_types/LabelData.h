#ifndef LABELDATA_H
#define LABELDATA_H

#include <QString>

// One label as the scale software describes it to a driver: the number the module stores
// it under and its files. Some scales take a label as inline description texts instead of
// files; the TS driver takes files only and refuses a label that carries such texts.
struct MLabelData
{
    qint32 fNumber = 0;
    QString fFormatText;
    QString fMapText;
    QString fFormatFileName;
    QString fMapFileName;
};

#endif // LABELDATA_H
