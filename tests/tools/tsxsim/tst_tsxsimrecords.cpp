// The simulator builds its answer records on its own; here the device library reads them as
// a host does (the device information from its whole Pecr frame, the other answers with the
// record parsers). Both sides follow the same layouts independently, so a disagreement
// points at a fault in one of them.

#include "HostFraming.h"
#include "SimHarness.h"

#include "DazovOpBoxData.h"
#include "DazovVEZInfo.h"
#include "DazovVEZStatus.h"
#include "SensorsCheck.h"
#include "TemperatureExpiation.h"

#include <QtTest>

using namespace SimHarness;

// All slots share one simulator and one open line, both set up once in initTestCase.
class tst_TsxSimRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceInformation();
    void printerStatus();
    void weighing();
    void sensorReadings();
    void temperatureTable();

private:
    // Returns the data of the first frame for command whose unpacking did not fail, or an empty
    // array when sending fails or none arrives within 2 seconds.
    QByteArray ask(int option, int command, int parameter = 0);

    SimRun fSim;
    HostLine fLine;
};

// The library parsers take unsigned bytes; the pointer is valid only while bytes lives unchanged.
static const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

void tst_TsxSimRecords::initTestCase()
{
    // Each value here reappears in a check below; with weight -12.245 and tare 0.1 the weighing
    // record is expected to carry net -12.345 and the given weight as thirdWeight.
    QVERIFY2(fSim.start({"--id",       "305419896",
                         "--model",    "TS5-PRO",
                         "--firmware", "5.120",
                         "--ip",       "10.1.2.254",
                         "--settings", "1,2,3,4,5,6,7,200",
                         "--text",     "CD",
                         "--status",   "4a 05 07 00 00 00 00 00 00 03",
                         "--weight",   "-12.245",
                         "--tare",     "0.1",
                         "--sensors",  "1,258,4660,65535"}),
             qPrintable(fSim.error()));
    QVERIFY(fLine.open(fSim.linkPath()));
}

QByteArray tst_TsxSimRecords::ask(int option, int command, int parameter)
{
    if (!fLine.send(hecrRequest(option, command, parameter)))
        return QByteArray();
    // scanHecr may return frames for other commands too, so the command is checked as well.
    for (const HecrFrame &frame : scanHecr(fLine.readUntil(hasFrame(command), 2000))) {
        if (frame.command == command && frame.unpackResult >= 0)
            return frame.data;
    }
    return QByteArray();
}

void tst_TsxSimRecords::deviceInformation()
{
    QVERIFY(fLine.send(deviceInformationRequest()));
    const QByteArray payload =
        hostPecrPayload(fLine.readUntil([](const QByteArray &b) { return b.size() >= 301; }, 2000));
    // The frame is awaited until at least 301 bytes have come; its payload must then be exactly
    // 261 bytes.
    QCOMPARE(payload.size(), 261);
    DAZOV_TSXLIB::DazovVEZInfo info;
    QVERIFY(info.Execute(bytesOf(payload), int(payload.size())) > 0);
    QCOMPARE(QString::fromStdString(info.DeviceId()), QString("305419896"));
    QCOMPARE(QString::fromStdString(info.ModelName()), QString("TS5-PRO"));
    QCOMPARE(QString::fromStdString(info.FirmwareVersion()), QString("5.120"));
    QCOMPARE(QString::fromStdString(info.IpAddress()), QString("010.001.002.254"));
    QCOMPARE(info.Settings()[7], 200);
    QCOMPARE(QString::fromStdString(info.TwoCharText()), QString("CD"));
}

void tst_TsxSimRecords::printerStatus()
{
    const QByteArray answer = ask(0, 0x5007);
    DAZOV_TSXLIB::DazovVEZStatus status;
    QVERIFY(status.execute(bytesOf(answer), int(answer.size())) > 0);
    const DAZOV_TSXLIB::stDazovVEZStatus &record = status.record();
    // 0x4A: label waiting, overweight, no paper, weighing unit not ok.
    QVERIFY(!record.isLabelTaken);
    QVERIFY(record.isOverweight);
    QVERIFY(record.isNoPaper);
    QVERIFY(record.isOPBoxError);
    QVERIFY(!record.isAllOk);
    // Label type, printer error and cassette type match the second, third and last of the ten
    // --status bytes.
    QCOMPARE(record.labelType, 5);
    QCOMPARE(record.printerErrorNo, 7);
    QCOMPARE(record.cassetteType, 3);
    QCOMPARE(int(record.answerLength), 21);
}

void tst_TsxSimRecords::weighing()
{
    const QByteArray answer = ask(1, 0x8002);
    DAZOV_TSXLIB::DazovOpBoxData weighing;
    QVERIFY(weighing.Execute(bytesOf(answer), int(answer.size())) > 0);
    const DAZOV_TSXLIB::stDazovOpBoxData record = weighing.record();
    QVERIFY(record.isFirmWeight);
    QVERIFY(record.isTare);
    QVERIFY(!record.isZero);
    // Three decimals, as in the given weight -12.245.
    QCOMPARE(record.decimals, 3);
    QCOMPARE(record.netWeight, -12.345);
    QCOMPARE(record.tareWeight, 0.1);
    QCOMPARE(record.thirdWeight, -12.245);
}

void tst_TsxSimRecords::sensorReadings()
{
    const QByteArray answer = ask(0, 0xA080);
    DAZOV_TSXLIB::SensorsCheck sensors;
    QVERIFY(sensors.Execute(bytesOf(answer), int(answer.size())) > 0);
    QCOMPARE(int(sensors.record().values[0]), 1);
    QCOMPARE(int(sensors.record().values[1]), 258);
    QCOMPARE(int(sensors.record().values[2]), 4660);
    // 65535, the largest value per sensor that --sensors accepts.
    QCOMPARE(int(sensors.record().values[3]), 65535);
}

void tst_TsxSimRecords::temperatureTable()
{
    QByteArray joined;
    for (int block = 0; block < 4; ++block)
        joined += ask(1, 0xA000, block << 8);
    QCOMPARE(joined.size(), 128);
    DAZOV_TSXLIB::TemperatureExpiation table;
    QVERIFY(table.Execute(bytesOf(joined), int(joined.size())) > 0);
    QCOMPARE(table.entryCount(), 15);
    QCOMPARE(table.record().byte1, 15);
    // Index 14 is the last of the 15 entries.
    QCOMPARE(table.record().entries[14].first, 70);
    QCOMPARE(table.record().entries[14].second, 14);
    QCOMPARE(table.record().entries[14].value, 103.5);
}

QTEST_GUILESS_MAIN(tst_TsxSimRecords)
#include "tst_tsxsimrecords.moc"
