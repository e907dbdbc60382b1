// The device object and its facade against the module simulator: the open sequence, the
// command table as it reaches the module (read back from the simulator's transcript), the
// serial number and its board file, and the request cycle's faults on a real line. Each
// test runs in a board tree of its own, with the simulator's link at dev/ttyS1.

#include "AbstractCommParser.h"
#include "CRC16.h"
#include "HecrProtocol.h"
#include "PecrProtocol.h"
#include "SimHarness.h"
#include "VEZDevice.h"
#include "libDazovVEZ.h"

#include <QtTest>

#include <cerrno>
#include <functional>
#include <mutex>

using namespace DAZOV_TSXLIB;
using SimHarness::SimRun;

namespace {

std::mutex gMutex;
int gWeightReports = 0;
int gStatusReports = 0;

void onWeight(stDazovOpBoxData)
{
    std::lock_guard<std::mutex> guard(gMutex);
    ++gWeightReports;
}

void onStatus(stDazovVEZStatus)
{
    std::lock_guard<std::mutex> guard(gMutex);
    ++gStatusReports;
}

void onError(int, const char *) {}

int weightReports()
{
    std::lock_guard<std::mutex> guard(gMutex);
    return gWeightReports;
}

// A request frame as the module should receive it.
QByteArray requestFrame(ProtocolOption option, int command, int parameter, const QByteArray &data,
                        const std::string &address)
{
    HecrProtocol protocol(option);
    protocol.setAddress(address);
    protocol.setCommand(command);
    protocol.setParameter(parameter);
    QByteArray frame(HecrProtocol::frameLength(int(data.size())), '\0');
    protocol.packData(reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
                      reinterpret_cast<unsigned char *>(frame.data()));
    return frame;
}

QByteArray fromHexLine(const QString &line)
{
    return QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1());
}

// One frame the module should see: option, command, parameter, data.
struct Sent
{
    ProtocolOption option;
    int command;
    int parameter;
    QByteArray data;
};

struct CommandRow
{
    const char *name;
    std::function<bool()> call;
    QVector<Sent> frames;
};

QVector<Sent> locked(const Sent &sent)
{
    return {{poOpBox, 0x9114, 0, {}}, sent, {poOpBox, 0x9115, 0, {}}};
}

const QVector<CommandRow> &commandRows()
{
    static const QVector<CommandRow> table = {
        {"Formfeed", [] { return Formfeed(); }, {{poMainBoard, 0x500C, 0, {}}}},
        {"AdjustPage", [] { return AdjustPage(0x103); }, {{poMainBoard, 0x500C, 0x0300, {}}}},
        {"ResetLabel", [] { return ResetLabel(); }, {{poMainBoard, 0x5003, 0, {}}}},
        {"SetLabelAdjust",
         [] { return SetLabelAdjust(7); },
         {{poMainBoard, 0x5017, 0, QByteArray(1, '\x07')}}},
        {"QueryStatus",
         [] {
             stDazovVEZStatus status;
             return QueryStatus(&status);
         },
         {{poMainBoard, 0x5007, 0, {}}}},
        {"Copy", [] { return Copy(); }, {{poMainBoard, 0x5002, 0, {}}}},
        {"SetReceiptType",
         [] { return SetReceiptType(2); },
         {{poMainBoard, 0x5009, 0, QByteArray(1, '\x02')}}},
        {"SetCheckClipType",
         [] { return SetCheckClipType(true); },
         {{poMainBoard, 0x501B, 0, QByteArray(1, '\x01')}}},
        {"PrintADReport", [] { return PrintADReport(); }, {{poMainBoard, 0x5028, 0, {}}}},
        {"SetPrintSpeed",
         [] { return SetPrintSpeed(4); },
         {{poMainBoard, 0x500A, 0, QByteArray(1, '\x04')}}},
        {"SetPrintChroma",
         [] { return SetPrintChroma(5); },
         {{poMainBoard, 0x500B, 0, QByteArray(1, '\x05')}}},
        {"OpenDrawer", [] { return OpenDrawer(); }, {{poMainBoard, 0x500F, 0, {}}}},
        {"CtlLight", [] { return CtlLight(1); }, {{poMainBoard, 0x5011, 0, QByteArray(1, '\x01')}}},
        {"ReadPrinterMSBinfo",
         [] {
             stPrinterInfo info;
             return ReadPrinterMSBinfo(&info) && info.counter == 1;
         },
         {{poMainBoard, 0x5013, 0, {}}}},
        {"ClearPrinterMSBinfo",
         [] { return ClearPrinterMSBinfo(); },
         {{poMainBoard, 0x5014, 0, {}}}},
        {"EraseSDCard", [] { return EraseSDCard(); }, {{poMainBoard, 0x9702, 0, {}}}},
        {"SetAdvertising",
         [] { return SetAdvertising("Hi"); },
         {{poMainBoard, 0x9917, 0, QByteArray("\xAA\x55Hi", 4)}}},
        {"PrintSensorsAd",
         [] {
             stSensorsCheck sensors;
             return PrintSensorsAd(&sensors);
         },
         {{poMainBoard, 0xA080, 0, {}}}},
        {"ResetOpbox", [] { return ResetOpbox(); }, {{poOpBox, 0x5012, 0, {}}}},
        {"SetFrequency", [] { return SetFrequency(7); }, {{poOpBox, 0x8001, 0x0700, {}}}},
        {"ReadWeight",
         [] {
             stDazovOpBoxData data;
             return ReadWeight(&data);
         },
         {{poOpBox, 0x8002, 0, {}}}},
        {"Zero", [] { return Zero(); }, {{poOpBox, 0x8003, 0, {}}}},
        {"Tare", [] { return Tare(); }, {{poOpBox, 0x8004, 0, {}}}},
        {"PreTare", [] { return PreTare(1500); }, {{poOpBox, 0x8005, 1500, {}}}},
        {"SetUnitValue", [] { return SetUnitValue(2); }, {{poOpBox, 0x8006, 0x0200, {}}}},
        {"ResetZero", [] { return ResetZero(); }, {{poOpBox, 0x8007, 0, {}}}},
        {"ZeroStudy", [] { return ZeroStudy(); }, locked({poOpBox, 0x9000, 0, {}})},
        {"FullWeightStudy", [] { return FullWeightStudy(); }, locked({poOpBox, 0x9001, 0, {}})},
        {"AdjustGravity", [] { return AdjustGravity(9800000); },
         locked({poOpBox, 0x9002, 0,
                 QByteArray::fromHex("0100000000"
                                     "00FF"
                                     "00958940")})},
        {"SetMeasurRange", [] { return SetMeasurRange(3); }, locked({poOpBox, 0x9003, 0x0300, {}})},
        {"SetPrecisionValue", [] { return SetPrecisionValue(2); },
         locked({poOpBox, 0x9004, 0x0200, {}})},
        {"ClearTemperatureExpiation", [] { return ClearTemperatureExpiation(); },
         locked({poOpBox, 0x9005, 0, {}})},
        {"SetTemperatureExpiation", [] { return SetTemperatureExpiation(true); },
         locked({poOpBox, 0x9006, 0x0100, QByteArray("\x01\x00", 2)})},
        {"Study25weight", [] { return Study25weight(); }, locked({poOpBox, 0x9007, 0, {}})},
        {"ClearParameter", [] { return ClearParameter(); }, locked({poOpBox, 0x9008, 0, {}})},
        {"ClearLinearity", [] { return ClearLinearity(); }, {{poOpBox, 0x9009, 0, {}}}},
        {"SetLinearityStatus",
         [] { return SetLinearityStatus(1); },
         {{poOpBox, 0x900A, 0x0100, {}}}},
        {"LinearityStudy", [] { return LinearityStudy(); }, {{poOpBox, 0x900B, 0, {}}}},
        {"GetOpBoxVer", [] { return GetOpBoxVer() == "0102"; }, {{poOpBox, 0x9112, 0, {}}}},
        {"UnLockSafe", [] { return UnLockSafe(); }, {{poOpBox, 0x9114, 0, {}}}},
        {"LockSafe", [] { return LockSafe(); }, {{poOpBox, 0x9115, 0, {}}}},
        {"QueryOPBoxStatusInfo",
         [] {
             stOPBoxStatusInfo info;
             return QueryOPBoxStatusInfo(&info) && info.valid == 1;
         },
         {{poOpBox, 0x9116, 0, {}}}},
        {"Rehab", [] { return Rehab(); }, locked({poOpBox, 0x9117, 0, {}})},
        {"ReadTemperatureValue",
         [] {
             stTemperatureExpiation table;
             return ReadTemperatureValue(&table) && table.entries[14].second == 14;
         },
         {{poOpBox, 0x9114, 0, {}},
          {poOpBox, 0xA000, 0x0000, {}},
          {poOpBox, 0xA000, 0x0100, {}},
          {poOpBox, 0xA000, 0x0200, {}},
          {poOpBox, 0xA000, 0x0300, {}},
          {poOpBox, 0x9115, 0, {}}}},
    };
    return table;
}

} // namespace

class tst_VEZDeviceSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void openSequence();
    void identifierKeptAcrossCloseAndOpen();
    void epsonPassthrough_data();
    void epsonPassthrough();
    void serialNumberAllFFIsEmpty();
    void serialNumberAskedAfresh_data();
    void serialNumberAskedAfresh();
    void boardCopyFailureIsReported();
    void commandTable_data();
    void commandTable();
    void syncDateTime();
    void setMacId_data();
    void setMacId();
    void setMacIdRefusals_data();
    void setMacIdRefusals();
    void adjustGravityBounds_data();
    void adjustGravityBounds();
    void requestFaults_data();
    void requestFaults();
    void openTwiceKeepsOneReader();
    void abortClosesTheLine();
    void handshakeNamesLineSpeed_data();
    void handshakeNamesLineSpeed();
    void handshakeTries_data();
    void handshakeTries();
    void deviceInformationTopBits_data();
    void deviceInformationTopBits();

private:
    // The speed codes of the handshakes the module received, in order.
    QStringList handshakeCodes() const;
    bool openWith(const QStringList &arguments);
    QStringList receivedLines() const;
    // Received frames after the first `from`, waiting (bounded) until count are there.
    QList<QByteArray> receivedAfter(int from, int count);

    QScopedPointer<SimRun> fSim;
};

void tst_VEZDeviceSim::initTestCase()
{
    InitOnErrorCallBack(onError);
    InitOnOpboxCallBack(onWeight);
    InitOnReceiptInfoCallBack(onStatus);
    SetCommName("/dev/ttyS1");
}

void tst_VEZDeviceSim::cleanup()
{
    Close();
    QVERIFY(!Active());
    fSim.reset();
    qunsetenv("Q6_SYSROOT");
    SetRetryCount(1);
    SetTimeout(1000);
    SetBaudRate(115200);
}

bool tst_VEZDeviceSim::openWith(const QStringList &arguments)
{
    fSim.reset(new SimRun);
    if (!fSim->startAsBoard(arguments)) {
        qWarning("%s", qPrintable(fSim->error()));
        return false;
    }
    return Open() && Active();
}

QStringList tst_VEZDeviceSim::handshakeCodes() const
{
    QStringList codes;
    for (const QString &line : fSim->transcript()) {
        if (line.startsWith(QLatin1String("handshake ")))
            codes << line.section(QLatin1Char(' '), 1);
    }
    return codes;
}

QStringList tst_VEZDeviceSim::receivedLines() const
{
    QStringList lines;
    for (const QString &line : fSim->transcript()) {
        if (line.startsWith(QLatin1String("rx")))
            lines << line;
    }
    return lines;
}

QList<QByteArray> tst_VEZDeviceSim::receivedAfter(int from, int count)
{
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    do {
        lines = receivedLines().mid(from);
        if (lines.size() >= count)
            break;
        QThread::msleep(20);
    } while (timer.elapsed() < 3000);
    QList<QByteArray> frames;
    for (const QString &line : lines)
        frames << fromHexLine(line);
    return frames;
}

void tst_VEZDeviceSim::openSequence()
{
    QVERIFY(openWith({"--id", "1", "--serial", "SIM0000000001"}));
    const QList<QByteArray> frames = receivedAfter(0, 7);
    QCOMPARE(frames.size(), 7);
    // Reports stopped, handshake, device information, weighing-unit version and status,
    // serial number, reports at 10 a second.
    QCOMPARE(quint8(frames[0][0]), quint8(0xAB));
    QCOMPARE(frames[0].mid(5, 4), QByteArray::fromHex("80010000"));
    const QByteArray handshake = SimHarness::unpackPecr(frames[1]);
    QCOMPARE(handshake.size(), PecrProtocol::kPayloadLength);
    QCOMPARE(handshake.left(7), QByteArray::fromHex("0E010000"
                                                    "00210D"));
    const QDateTime now = QDateTime::currentDateTime();
    QCOMPARE(handshake.mid(7, 3).toHex(),
             now.toString(QStringLiteral("yyMMdd")).toLatin1()); // BCD year, month, day
    QCOMPARE(quint8(handshake[13]), quint8(4));                  // 115200
    QCOMPARE(SimHarness::unpackPecr(frames[2]).left(6), QByteArray::fromHex("0E0300FF0F00"));
    const std::string address = "1";
    QCOMPARE(frames[3], requestFrame(poOpBox, 0x9112, 0, {}, address));
    QCOMPARE(frames[4], requestFrame(poOpBox, 0x9116, 0, {}, address));
    QCOMPARE(frames[5], requestFrame(poMainBoard, 0x5021, 0, {}, address));
    QCOMPARE(frames[6], requestFrame(poOpBox, 0x8001, 0x0A00, {}, address));

    stDazovDeviceInfo info;
    QVERIFY(DeviceInfo(&info));
    QCOMPARE(QByteArray(info.deviceId), QByteArray("1"));
    QCOMPARE(QByteArray(info.modelName), QByteArray("VE515"));
    QCOMPARE(QByteArray(info.firmwareVersion), QByteArray("5.150"));
    QCOMPARE(QByteArray(info.opBoxVersion), QByteArray("0102"));
    QCOMPARE(DeviceName(), std::string("VE515"));

    // The serial number is cached and the board file follows the module.
    QCOMPARE(EcrId(), std::string("SIM0000000001"));
    QFile macno(fSim->root() + QStringLiteral("/etc/macno"));
    QVERIFY(macno.open(QIODevice::ReadOnly));
    QCOMPARE(macno.readAll(), QByteArray("SIM0000000001\n"));
    QCOMPARE(receivedLines().size(), 7);
    // Weight reports at 10 a second reach the callback.
    QTRY_VERIFY(weightReports() > 0);
}

void tst_VEZDeviceSim::identifierKeptAcrossCloseAndOpen()
{
    QVERIFY(openWith({"--id", "77"}));
    Close();
    QVERIFY(!Active());
    QVERIFY(openWith({"--info-silent"}));
    const QList<QByteArray> frames = receivedAfter(0, 1);
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames[0], requestFrame(poOpBox, 0x8001, 0, {}, "77"));
    QCOMPARE(VEZDevice::Instance()->DeviceId(), std::string("77"));
}

void tst_VEZDeviceSim::epsonPassthrough_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("passthrough");

    QTest::newRow("5.113") << "5.113" << false;
    QTest::newRow("5.120") << "5.120" << true;
}

void tst_VEZDeviceSim::epsonPassthrough()
{
    QFETCH(QString, firmware);
    QFETCH(bool, passthrough);

    QVERIFY(openWith({"--firmware", firmware}));
    QCOMPARE(VEZDevice::Instance()->EpsonPassthrough(), passthrough);
    if (!passthrough) {
        // Straight to the line, past the parser.
        QVERIFY(EnableEpsonMode());
        QTRY_VERIFY(fSim->transcript().contains(QStringLiteral("rx-raw 1B 3D 01")));
    }
}

void tst_VEZDeviceSim::serialNumberAllFFIsEmpty()
{
    fSim.reset(new SimRun);
    QVERIFY(fSim->start({"--ecrid-ff"}));
    QVERIFY(QDir(fSim->root()).mkpath(QStringLiteral("etc")));
    QFile macno(fSim->root() + QStringLiteral("/etc/macno"));
    QVERIFY(macno.open(QIODevice::WriteOnly));
    macno.write("OLD0000000000\n");
    macno.close();
    qputenv("Q6_SYSROOT", QFile::encodeName(fSim->root()));
    QVERIFY(Open());
    QVERIFY(SetMacId("ABCDE12345678", 13));
    const int before = receivedLines().size();
    QCOMPARE(EcrId(), std::string());
    QCOMPARE(receivedAfter(before, 1).size(), 1);
    QVERIFY(macno.open(QIODevice::ReadOnly));
    QCOMPARE(macno.readAll(), QByteArray("OLD0000000000\n"));
}

void tst_VEZDeviceSim::serialNumberAskedAfresh_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("nextModule"); // the serial number of a module opened next
    QTest::addColumn<QString>("expected");

    // The module stored the number, but its answer never arrived in one piece.
    QTest::newRow("write unanswered")
        << QStringList{"--bad-sum", "0x5020"} << true << QString() << "ABCDE12345678";
    QTest::newRow("write refused")
        << QStringList{"--error", "0x5020:22"} << true << QString() << "AAAAA00000001";
    // Another module on the same line: the number of the first one must not stick.
    QTest::newRow("fresh open") << QStringList() << false << "BBBBB00000002"
                                << "BBBBB00000002";
}

// The cached number lasts only while it is known to be true: a SetMacId request, answered
// or not, and every open make the next EcrId ask the module.
void tst_VEZDeviceSim::serialNumberAskedAfresh()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, write);
    QFETCH(QString, nextModule);
    QFETCH(QString, expected);

    QVERIFY(openWith(QStringList{"--serial", "AAAAA00000001"} + faults));
    QCOMPARE(EcrId(), std::string("AAAAA00000001"));
    if (write)
        QVERIFY(!SetMacId("ABCDE12345678", 13));
    if (!nextModule.isEmpty()) {
        // The open's own EcrId asks the new module.
        QVERIFY(openWith({"--serial", nextModule}));
        QCOMPARE(EcrId(), expected.toStdString());
        return;
    }
    const int before = receivedLines().size();
    QCOMPARE(EcrId(), expected.toStdString());
    const QList<QByteArray> asked = receivedAfter(before, 1);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].mid(5, 2), QByteArray::fromHex("5021"));
}

// A board copy that cannot be rewritten is reported with the system's reason, until the
// next open rewrites it.
void tst_VEZDeviceSim::boardCopyFailureIsReported()
{
    fSim.reset(new SimRun);
    QVERIFY(fSim->start({"--serial", "SIM0000000001"}));
    const QString macno = fSim->root() + QStringLiteral("/etc/macno");
    QVERIFY(QDir().mkpath(macno)); // a folder where the file belongs
    qputenv("Q6_SYSROOT", QFile::encodeName(fSim->root()));
    QVERIFY(Open());
    QCOMPARE(EcrId(), std::string("SIM0000000001"));
    QCOMPARE(SerialNumberFileError(), int(EISDIR));
    QCOMPARE(QString::fromStdString(SerialNumberFileName()), macno);

    QVERIFY(QDir().rmdir(macno));
    QVERIFY(Open());
    QCOMPARE(SerialNumberFileError(), 0);
    QFile file(macno);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("SIM0000000001\n"));
}

void tst_VEZDeviceSim::commandTable_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < commandRows().size(); ++i)
        QTest::newRow(commandRows()[i].name) << i;
}

void tst_VEZDeviceSim::commandTable()
{
    QFETCH(int, row);
    const CommandRow &command = commandRows()[row];
    QVERIFY(openWith({"--id", "258"}));
    const int before = receivedLines().size();
    QVERIFY(command.call());
    const QList<QByteArray> frames = receivedAfter(before, command.frames.size());
    QCOMPARE(frames.size(), command.frames.size());
    for (int i = 0; i < frames.size(); ++i) {
        const Sent &sent = command.frames[i];
        QCOMPARE(
            frames[i].toHex(' '),
            requestFrame(sent.option, sent.command, sent.parameter, sent.data, "258").toHex(' '));
    }
}

void tst_VEZDeviceSim::syncDateTime()
{
    QVERIFY(openWith({}));
    const int before = receivedLines().size();
    const QDateTime asked = QDateTime::currentDateTime();
    QVERIFY(SyncDateTime());
    const QList<QByteArray> frames = receivedAfter(before, 1);
    QCOMPARE(frames.size(), 1);
    const QByteArray text = frames[0].mid(HecrProtocol::kHeaderLength, 12);
    QCOMPARE(frames[0].left(13),
             requestFrame(poMainBoard, 0x7003, 0, text, "1").left(13)); // header with n = 12
    const QDateTime sent = QDateTime::fromString(QStringLiteral("20") + QString::fromLatin1(text),
                                                 QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY2(sent.isValid(), text.constData());
    QVERIFY(qAbs(sent.secsTo(asked)) <= 2);
}

void tst_VEZDeviceSim::setMacId_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QByteArray>("address");

    QTest::newRow("identifier 0") << "0" << QByteArray::fromHex("00000000");
    QTest::newRow("identifier 305419896") << "305419896" << QByteArray::fromHex("12345678");
}

void tst_VEZDeviceSim::setMacId()
{
    QFETCH(QString, identifier);
    QFETCH(QByteArray, address);

    QVERIFY(openWith({"--id", identifier}));
    const int before = receivedLines().size();
    QVERIFY(SetMacId("ABCDE12345678", 13));
    QByteArray expected = QByteArray::fromHex("AA") + address +
                          QByteArray::fromHex("5020"
                                              "0000"
                                              "00"
                                              "000D");
    int sum = 0;
    for (char byte : expected)
        sum += quint8(byte);
    expected.append(char(sum & 0xFF));
    if (identifier == QLatin1String("0"))
        QCOMPARE(expected.toHex(' '), QByteArray("aa 00 00 00 00 50 20 00 00 00 00 0d 27"));
    const QByteArray serial("ABCDE12345678");
    const unsigned short crc =
        CRC16Of(reinterpret_cast<const unsigned char *>(serial.constData()), 13);
    expected += serial;
    expected.append(char(crc >> 8)).append(char(crc & 0xFF));
    const QList<QByteArray> frames = receivedAfter(before, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].toHex(' '), expected.toHex(' '));

    // The cache was emptied: the next EcrId asks the module, which now has the new number.
    QCOMPARE(EcrId(), std::string("ABCDE12345678"));
    QCOMPARE(receivedAfter(before, 2).size(), 2);
}

void tst_VEZDeviceSim::setMacIdRefusals_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<int>("length");

    QTest::newRow("letter among the last eight") << QByteArray("ABCDE1234567X") << 13;
    QTest::newRow("12 characters") << QByteArray("ABCDE1234567") << 12;
    QTest::newRow("12 characters said to be 13") << QByteArray("ABCDE1234567") << 13;
    QTest::newRow("no text") << QByteArray() << 13;
    QTest::newRow("14 characters") << QByteArray("ABCDE123456789") << 14;
    QTest::newRow("14 characters said to be 13") << QByteArray("ABCDE123456789") << 13;
    QTest::newRow("20 characters") << QByteArray("ABCDE123456789012345") << 20;
    // Characters 6 to 13 are digits; any other byte at any of them, the digits' neighbours
    // in the character table among them, is refused.
    const QByteArray others("X/: a");
    for (int position = 6; position <= 13; ++position) {
        const char other = others.at(position % others.size());
        QByteArray serial("ABCDE12345678");
        serial[position - 1] = other;
        QTest::addRow("'%c' at %d", other, position) << serial << 13;
    }
}

void tst_VEZDeviceSim::setMacIdRefusals()
{
    QFETCH(QByteArray, serial);
    QFETCH(int, length);

    QVERIFY(openWith({}));
    const int before = receivedLines().size();
    QVERIFY(!SetMacId(serial.isNull() ? nullptr : serial.constData(), length));
    // The refused call sent nothing: the first frame after the open is a marker sent after it.
    QVERIFY(Formfeed());
    const QStringList after = receivedLines().mid(before);
    QCOMPARE(after.size(), 1);
    QCOMPARE(fromHexLine(after.first()).mid(5, 2), QByteArray("\x50\x0C", 2));
}

void tst_VEZDeviceSim::adjustGravityBounds_data()
{
    QTest::addColumn<int>("gravity");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("lower bound") << 9750000 << true;
    QTest::newRow("upper bound") << 9832700 << true;
    QTest::newRow("one above") << 9832701 << false;
    QTest::newRow("one below") << 9749999 << false;
}

void tst_VEZDeviceSim::adjustGravityBounds()
{
    QFETCH(int, gravity);
    QFETCH(bool, accepted);

    QVERIFY(openWith({}));
    const int before = receivedLines().size();
    QCOMPARE(AdjustGravity(gravity), accepted);
    QList<int> commands;
    for (const QByteArray &frame : receivedAfter(before, accepted ? 3 : 2))
        commands << ((quint8(frame[5]) << 8) | quint8(frame[6]));
    // Refused after the unlock went out, and locked again.
    QCOMPARE(commands,
             accepted ? QList<int>({0x9114, 0x9002, 0x9115}) : QList<int>({0x9114, 0x9115}));
}

void tst_VEZDeviceSim::requestFaults_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("lastError");
    QTest::addColumn<int>("minMs"); // the call waited at least this long for what came
    QTest::addColumn<bool>("weightReported");
    QTest::addColumn<int>("errorResponse"); // the module's own error number, told apart

    // A pair: an answer held back past the time-out is not taken, one inside it is. A wait
    // that ended only at the time-out fails with -7, whatever came before it.
    QTest::newRow("no answer within the time-out")
        << QStringList{"--delay", "0x500C:1600"} << false << -7 << 1000 << false << 0;
    QTest::newRow("answer just inside the time-out")
        << QStringList{"--delay", "0x500C:600"} << true << 0 << 550 << false << 0;
    QTest::newRow("error response ends the wait")
        << QStringList{"--error", "0x500C:5"} << false << -5 << 0 << false << 5;
    QTest::newRow("weight report during the request")
        << QStringList{"--report-before", "0x500C:weight", "--delay", "0x500C:300"} << true << 0
        << 250 << true << 0;
    QTest::newRow("answer in two bursts")
        << QStringList{"--split", "0x500C:150"} << true << 0 << 100 << false << 0;
    QTest::newRow("garbage before the answer")
        << QStringList{"--garbage", "0x500C:40"} << true << 0 << 0 << false << 0;
}

void tst_VEZDeviceSim::requestFaults()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, result);
    QFETCH(int, lastError);
    QFETCH(int, minMs);
    QFETCH(bool, weightReported);

    QVERIFY(openWith(faults));
    // No automatic reports: only the injected one may reach the callback. Those the module
    // sent before it took this request come in ahead of its answer, so they are counted
    // before the request below.
    QVERIFY(SetFrequency(0));
    SetRetryCount(1);
    SetTimeout(1000);
    const int reportsBefore = weightReports();
    const int before = receivedLines().size();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Formfeed(), result);
    const qint64 elapsed = timer.elapsed();
    qInfo("request ended after %lld ms", elapsed);
    QCOMPARE(GetLastError(), lastError);
    QTEST(ErrorResponse(), "errorResponse");
    QVERIFY2(elapsed >= minMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(weightReports() > reportsBefore, weightReported);
    // One try, one request: whatever the module did, the library did not send it again.
    QCOMPARE(receivedLines().mid(before).size(), 1);
}

void tst_VEZDeviceSim::openTwiceKeepsOneReader()
{
    QVERIFY(openWith({}));
    const int threads = QDir(QStringLiteral("/proc/self/task"))
                            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                            .size();
    QVERIFY(Open());
    QVERIFY(Active());
    QCOMPARE(QDir(QStringLiteral("/proc/self/task"))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                 .size(),
             threads);
}

void tst_VEZDeviceSim::abortClosesTheLine()
{
    QVERIFY(openWith({}));
    Abort();
    QVERIFY(!Active());
    // The reader, asleep on the quiet line, is woken and ends: the closed descriptor is
    // never polled or read again.
    QTRY_VERIFY(!VEZDevice::Instance()->parser()->isRunning());
    QVERIFY(!Formfeed());
    QCOMPARE(GetLastError(), -2);
    // A later open starts over on a fresh line.
    QVERIFY(Open());
    QVERIFY(Formfeed());
}

void tst_VEZDeviceSim::handshakeNamesLineSpeed_data()
{
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<QString>("code");

    // Every speed of the line's table, and one outside it (the line keeps its speed).
    const struct
    {
        int baudRate;
        const char *code;
    } rows[] = {{2500000, "00"}, {2000000, "00"}, {1500000, "00"}, {1152000, "00"}, {1000000, "00"},
                {921600, "00"},  {576000, "00"},  {500000, "00"},  {460800, "00"},  {230400, "00"},
                {115200, "04"},  {57600, "03"},   {38400, "02"},   {19200, "01"},   {9600, "00"},
                {4800, "00"},    {2400, "00"},    {1200, "00"},    {300, "00"}};
    for (const auto &row : rows)
        QTest::newRow(QByteArray::number(row.baudRate)) << row.baudRate << QString(row.code);
}

// The handshake tells the module the line's speed. A module at that speed which answers only
// a handshake naming its own speed lets the open through, and its transcript shows the code.
void tst_VEZDeviceSim::handshakeNamesLineSpeed()
{
    QFETCH(int, baudRate);
    QFETCH(QString, code);

    SetBaudRate(baudRate);
    const bool opened = openWith({"--baud", QString::number(baudRate), "--refuse-other-speed"});
    QCOMPARE(handshakeCodes().value(0), code);
    QVERIFY(opened);
    QCOMPARE(handshakeCodes(), QStringList{code});
}

void tst_VEZDeviceSim::handshakeTries_data()
{
    QTest::addColumn<int>("retryCount");
    QTest::addColumn<int>("missed");
    QTest::addColumn<bool>("opens");

    // Three handshakes, each a request of retryCount tries: the last allowed one still
    // opens, and when that one is missed too the open fails.
    QTest::newRow("one try each, all but the last missed") << 1 << 2 << true;
    QTest::newRow("one try each, all missed") << 1 << 3 << false;
    QTest::newRow("two tries each, all but the last missed") << 2 << 5 << true;
    QTest::newRow("two tries each, all missed") << 2 << 6 << false;
}

void tst_VEZDeviceSim::handshakeTries()
{
    QFETCH(int, retryCount);
    QFETCH(int, missed);
    QFETCH(bool, opens);

    // Short enough for the missed tries, long enough for an answer on a loaded machine.
    SetRetryCount(retryCount);
    SetTimeout(300);
    QCOMPARE(openWith({"--ignore-first", QStringLiteral("pecr:%1").arg(missed)}), opens);
    // Not one handshake more than allowed, and none after the one answered.
    const int allowed = 3 * retryCount;
    QCOMPARE(int(handshakeCodes().size()), opens ? missed + 1 : allowed);
    if (!opens)
        QCOMPARE(OpenError(), int(kErrorTimeout));
}

void tst_VEZDeviceSim::deviceInformationTopBits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("deviceId");
    QTest::addColumn<QByteArray>("ipAddress");
    QTest::addColumn<int>("infoByte");
    QTest::addColumn<QList<int>>("settings");

    // The Pecr frame carries the top bits of seven payload bytes in one byte of their group;
    // the information's numbers hold them at places no mirror image of that byte keeps (the
    // additive checksum does not see where a top bit went, the numbers do).
    const QList<int> plainSettings{2, 2, 3, 2, 0, 0, 0, 0};
    QTest::newRow("identifier") << QStringList{"--id", "0x00FF8081"} << QByteArray("16744577")
                                << QByteArray("192.168.001.100") << 0 << plainSettings;
    QTest::newRow("address") << QStringList{"--ip", "128.1.2.255"} << QByteArray("1")
                             << QByteArray("128.001.002.255") << 0 << plainSettings;
    QTest::newRow("info byte") << QStringList{"--info-byte", "0x80"} << QByteArray("1")
                               << QByteArray("192.168.001.100") << 0x80 << plainSettings;
    QTest::newRow("settings") << QStringList{"--settings", "255,1,128,2,3,200,4,129"}
                              << QByteArray("1") << QByteArray("192.168.001.100") << 0
                              << QList<int>{255, 1, 128, 2, 3, 200, 4, 129};
}

void tst_VEZDeviceSim::deviceInformationTopBits()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, deviceId);
    QFETCH(QByteArray, ipAddress);
    QFETCH(int, infoByte);
    QFETCH(QList<int>, settings);

    QVERIFY(openWith(arguments));
    stDazovDeviceInfo info;
    QVERIFY(DeviceInfo(&info));
    QCOMPARE(QByteArray(info.deviceId), deviceId);
    QCOMPARE(QByteArray(info.modelName), QByteArray("VE515"));
    QCOMPARE(QByteArray(info.firmwareVersion), QByteArray("5.150"));
    QCOMPARE(QByteArray(info.ipAddress), ipAddress);
    QCOMPARE(info.infoByte, infoByte);
    QList<int> received;
    for (int value : info.settings)
        received << value;
    QCOMPARE(received, settings);
}

QTEST_GUILESS_MAIN(tst_VEZDeviceSim)
#include "tst_vezdevicesim.moc"
