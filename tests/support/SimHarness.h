#ifndef SIMHARNESS_H
#define SIMHARNESS_H

// Starts the real simulator in a temporary board tree and plays the host on its line. What
// was on the wire (answers read from the line, transcripts) is decoded with the simulator's
// own codec, never the device library's, so a framing fault in the library cannot hide
// behind the same fault in the reading.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace SimHarness {

// One simulator process with its link at <tree>/dev/ttyS1 and its transcript beside it.
class SimRun
{
public:
    SimRun();
    ~SimRun();

    // Starts tsxsim with the extra arguments and waits (bounded) for the printed path.
    bool start(const QStringList &arguments = QStringList());
    // The same, then makes the tree this process's board (Q6_SYSROOT, with an etc folder).
    bool startAsBoard(const QStringList &arguments = QStringList());
    QString error() const { return fError; }
    QString root() const { return fDir.path(); }
    QString linkPath() const;
    QString transcriptPath() const;
    qint64 pid() const;
    // The transcript's lines so far.
    QStringList transcript() const;
    // Waits (bounded) until the transcript holds count received lines ("rx..."). The module
    // writes the answer to one request before it reads the next, so once a request sent
    // after another is in, the module has answered the earlier one, or never will.
    bool waitForReceived(int count, int timeoutMs = 5000) const;
    // Sends the signal and waits (bounded); true when the simulator ended with status 0.
    bool stop(int signalNumber);
    // Number of open descriptors of the running simulator, -1 when unknown.
    int openDescriptors() const;
    QByteArray standardError();

private:
    QTemporaryDir fDir;
    QProcess fProcess;
    QString fError;
};

// The host's end: the link opened like the device library opens a serial port.
class HostLine
{
public:
    HostLine() = default;
    ~HostLine();
    // False for a speed other than 9600, 19200, 38400, 57600 and 115200.
    bool open(const QString &path, int baudRate = 115200);
    void close();
    bool setBaudRate(int baudRate);
    bool send(const QByteArray &bytes);
    // Everything that arrives within ms milliseconds.
    QByteArray readFor(int ms);
    // Reads until done(bytes so far) holds or timeoutMs passes.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs);
    // Each chunk read, with its arrival (ms since the call), until count bytes have come or
    // timeoutMs passes.
    QList<QPair<qint64, QByteArray>> readChunks(int count, int timeoutMs);
    // Sends a marker request and reads up to its answer: what the module sent before it,
    // without the answer (what came after it goes to the next read); "no marker answer"
    // when none comes within
    // timeoutMs. The module sends in the order its transmissions fall due, so this is all it
    // still had to send when it took the marker, and whatever it held back for less time
    // than the marker's own answer (a run started with --delay 0x500F:MS).
    QByteArray readBeforeMarker(int timeoutMs = 5000);

private:
    QByteArray readAvailable(int waitMs);
    int fFd = -1;
    QByteArray fPending; // read past a marker's answer, handed out by the next read
};

struct HecrFrame
{
    // The data length, or the fault: -1 cut short, -2 header sum, -3 data CRC.
    int unpackResult = 0;
    int option = 0;
    int command = 0;
    int parameter = 0;
    int extra = 0;
    QByteArray data;
    QByteArray wire;
    QByteArray skippedBefore; // bytes before this frame that started no frame
};

// The marker request: the drawer opening (0x500F) to the main controller, which the module
// acknowledges at once and which changes nothing the tests look at.
inline constexpr int kMarkerCommand = 0x500F;
QByteArray markerRequest();

// Cuts received bytes into Hecr frames of either start byte; what follows the last whole
// frame is left in rest.
QList<HecrFrame> scanHecr(const QByteArray &bytes, QByteArray *rest = nullptr);
// True once a whole Hecr frame with that command has arrived.
std::function<bool(const QByteArray &)> hasFrame(int command);
// The 261-byte payload of a Pecr answer, empty when the bytes are no valid Pecr frame.
QByteArray unpackPecr(const QByteArray &frame);

// The frames the module received, from its transcript ("rx" lines at any speed), in order.
QList<QByteArray> receivedFrames(const QStringList &transcript);
// Those of them that are Hecr frames, unpacked, in order.
QList<HecrFrame> receivedHecr(const QStringList &transcript);

// The blocks of one download (the frames with its command), in the order they came.
struct DownloadBlocks
{
    QList<int> parameters;
    QList<int> extras;
    QList<int> lengths;
    QByteArray joined; // their data, one after the other
};
DownloadBlocks joinDownload(const QList<HecrFrame> &frames, int command);

// One label item as the 0x5006 blocks carry it.
struct LabelElement
{
    int type = 0;
    int id = 0;
    QByteArray text;
};
// Cuts the joined 0x5006 blocks into items; a last item whose text runs past the data is
// cut where the data ends.
QList<LabelElement> labelElements(const QList<HecrFrame> &frames);

// Transcript form of bytes: "AA 00 1F".
QString hexLine(const QByteArray &bytes);

} // namespace SimHarness

#endif // SIMHARNESS_H
