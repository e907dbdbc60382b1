/*
 * Runs the tsxsim simulator in a temporary tree and plays the host on its link, then decodes what
 * crossed the wire with the simulator's own Hecr and Pecr codecs. SimRun starts the process and
 * only reports success once it has printed its link path; a HostLine is then opened on that path.
 * HostLine writes with retries and reads through poll on a non-blocking descriptor, with fPending
 * carrying bytes read past a marker's answer into the next read. The free functions cut byte runs
 * or transcript lines into frames, and then gather download blocks and label items from those
 * frames.
 */
#include "SimHarness.h"

#include "HecrCodec.h"
#include "PecrCodec.h"
#include "ProgramLauncher.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using tsxsim::HecrCodec::Fault;

namespace SimHarness {

namespace {

// Both bounds are shared by starting and stopping, including the kill in the destructor.
constexpr int kStartTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 5000;

// The numbers the tests compare: the data length, or a negative number for each fault.
int resultOf(const tsxsim::HecrCodec::Frame &frame)
{
    // Both NoStartByte and Truncated map to -1; the return after the switch covers a fault value
    // outside the listed ones.
    switch (frame.fault) {
    case Fault::None:
        return int(frame.data.size());
    case Fault::NoStartByte:
    case Fault::Truncated:
        return -1;
    case Fault::HeaderSum:
        return -2;
    case Fault::DataCrc:
        return -3;
    }
    return -1;
}

// The termios speed for one of the speeds the tests use; B0 for any other, which is refused
// rather than quietly replaced by another speed the test did not ask for.
speed_t speedOf(int baudRate)
{
    // B0 serves as the refusal mark: setBaudRate checks for it before touching the port.
    switch (baudRate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

} // namespace

SimRun::SimRun() = default;

SimRun::~SimRun()
{
    // A simulator left running by a failed test is killed here, so it does not outlive the run.
    if (fProcess.state() != QProcess::NotRunning) {
        fProcess.kill();
        fProcess.waitForFinished(kStopTimeoutMs);
    }
}

QString SimRun::linkPath() const
{
    return fDir.filePath(QStringLiteral("dev/ttyS1"));
}

QString SimRun::transcriptPath() const
{
    return fDir.filePath(QStringLiteral("transcript.txt"));
}

qint64 SimRun::pid() const
{
    return fProcess.processId();
}

bool SimRun::startAsBoard(const QStringList &arguments)
{
    if (!start(arguments))
        return false;
    // Set only after the simulator has started, so it changes just this process's environment;
    // nothing is set when start fails.
    qputenv("Q6_SYSROOT", QFile::encodeName(fDir.path()));
    return QDir(fDir.path()).mkpath(QStringLiteral("etc"));
}

bool SimRun::start(const QStringList &arguments)
{
    if (!fDir.isValid() || !QDir(fDir.path()).mkpath(QStringLiteral("dev"))) {
        fError = QStringLiteral("no temporary board tree");
        return false;
    }
    // The link and log arguments always come before the test's own, so a test argument cannot move
    // either file out of the tree.
    QStringList command = launchCommand(kSimulatorProgramVariable,
                                        QStringLiteral(Q6_BINARY_DIR "/tools/tsxsim/tsxsim"),
                                        QStringList{QStringLiteral("--link"), linkPath(),
                                                    QStringLiteral("--log"), transcriptPath()} +
                                            arguments);
    const QString program = command.takeFirst();
    fProcess.start(program, command);
    if (!fProcess.waitForStarted(kStartTimeoutMs)) {
        fError = QStringLiteral("cannot start ") + program;
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    // Polls in 100 ms steps until a whole line is buffered, the bound passes, or the process ends,
    // whichever comes first.
    while (!fProcess.canReadLine() && timer.elapsed() < kStartTimeoutMs &&
           fProcess.state() == QProcess::Running)
        fProcess.waitForReadyRead(100);
    const QString line = QString::fromLocal8Bit(fProcess.readLine()).trimmed();
    // The first line must equal the link path exactly; when nothing was printed, line is empty and
    // the error quotes whatever reached stderr.
    if (line != linkPath()) {
        fError = QStringLiteral("simulator printed '%1', stderr: %2")
                     .arg(line, QString::fromLocal8Bit(fProcess.readAllStandardError()));
        return false;
    }
    return true;
}

QStringList SimRun::transcript() const
{
    QFile file(transcriptPath());
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    // A missing transcript gives an empty list, so waitForReceived keeps polling rather than
    // failing.
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool SimRun::waitForReceived(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int received = 0;
        // The whole file is reread on every 5 ms pass; both "rx " and "rx@" lines count.
        for (const QString &line : transcript())
            received += line.startsWith(QLatin1String("rx")) ? 1 : 0;
        if (received >= count)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
}

bool SimRun::stop(int signalNumber)
{
    if (fProcess.state() == QProcess::NotRunning)
        return false;
    ::kill(static_cast<pid_t>(fProcess.processId()), signalNumber);
    if (!fProcess.waitForFinished(kStopTimeoutMs))
        return false;
    return fProcess.exitStatus() == QProcess::NormalExit && fProcess.exitCode() == 0;
}

int SimRun::openDescriptors() const
{
    // Each entry under /proc/<pid>/fd is one open descriptor.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid()));
    if (!fds.exists())
        return -1;
    return fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

QByteArray SimRun::standardError()
{
    return fProcess.readAllStandardError();
}

HostLine::~HostLine()
{
    close();
}

bool HostLine::open(const QString &path, int baudRate)
{
    close();
    // Non-blocking, so read never waits; all waiting goes through poll in readAvailable.
    fFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fFd < 0)
        return false;
    if (!setBaudRate(baudRate)) {
        close();
        return false;
    }
    // Discards anything queued in either direction before the test begins.
    tcflush(fFd, TCIOFLUSH);
    return true;
}

bool HostLine::setBaudRate(int baudRate)
{
    const speed_t speed = speedOf(baudRate);
    termios settings{};
    if (speed == B0 || tcgetattr(fFd, &settings) != 0)
        return false;
    // Raw mode, so bytes pass without echo, line editing or translation.
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return tcsetattr(fFd, TCSANOW, &settings) == 0;
}

void HostLine::close()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    // Cleared so that reopening the line never hands out bytes from the earlier session.
    fPending.clear();
}

bool HostLine::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fFd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        // EAGAIN is retried at once because the descriptor does not block; a zero-byte write is
        // treated as a failure.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray HostLine::readAvailable(int waitMs)
{
    QByteArray bytes;
    // Held-back bytes are returned without waiting, though whatever has already arrived is still
    // appended.
    if (!fPending.isEmpty()) {
        bytes.swap(fPending);
        waitMs = 0;
    }
    pollfd fd{fFd, POLLIN, 0};
    if (::poll(&fd, 1, waitMs) <= 0)
        return bytes;
    char buffer[4096];
    ssize_t n = 0;
    // Drains everything buffered until read returns 0 or -1, which is EAGAIN on an empty
    // non-blocking descriptor.
    while ((n = ::read(fFd, buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, static_cast<int>(n));
    return bytes;
}

QByteArray HostLine::readFor(int ms)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // Each pass waits at most for the time left; for ms <= 0 nothing is read.
    for (qint64 left = ms; left > 0; left = ms - timer.elapsed())
        bytes += readAvailable(static_cast<int>(left));
    return bytes;
}

QByteArray HostLine::readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs)
{
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // done is tested on the bytes gathered so far, so one already true for empty input returns at
    // once, and the last read may bring bytes past the point where it held.
    while (!done(bytes) && timer.elapsed() < timeoutMs)
        bytes += readAvailable(static_cast<int>(timeoutMs - timer.elapsed()));
    return bytes;
}

QList<QPair<qint64, QByteArray>> HostLine::readChunks(int count, int timeoutMs)
{
    QList<QPair<qint64, QByteArray>> chunks;
    qsizetype received = 0;
    QElapsedTimer timer;
    timer.start();
    // count is in bytes; each timestamp is taken when the read returns, not when the data arrived.
    while (received < count && timer.elapsed() < timeoutMs) {
        const QByteArray bytes = readAvailable(static_cast<int>(timeoutMs - timer.elapsed()));
        if (!bytes.isEmpty())
            chunks.append(qMakePair(timer.elapsed(), bytes));
        received += bytes.size();
    }
    return chunks;
}

QByteArray HostLine::readBeforeMarker(int timeoutMs)
{
    if (!send(markerRequest()))
        return "marker not sent";
    // before collects skipped bytes and every non-marker frame. For example, with 3 stray bytes, a
    // 10-byte frame and a 9-byte marker answer followed by 4 bytes, before holds 13 bytes and
    // fPending gets bytes from 22 onward, which are the trailing 4.
    const QByteArray bytes = readUntil(hasFrame(kMarkerCommand), timeoutMs);
    QByteArray before;
    for (const HecrFrame &frame : scanHecr(bytes)) {
        before += frame.skippedBefore;
        if (frame.command == kMarkerCommand) {
            fPending = bytes.mid(before.size() + frame.wire.size());
            return before;
        }
        before += frame.wire;
    }
    // Reached when readUntil timed out without a marker frame.
    return "no marker answer";
}

QByteArray markerRequest()
{
    tsxsim::HecrCodec::Header header;
    header.command = kMarkerCommand;
    // The marker has no data; every header field except the command keeps its default.
    const tsxsim::Bytes frame = tsxsim::HecrCodec::pack(header, tsxsim::Bytes());
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

QList<HecrFrame> scanHecr(const QByteArray &bytes, QByteArray *rest)
{
    const auto *all = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const auto total = static_cast<std::size_t>(bytes.size());
    QList<HecrFrame> frames;
    std::size_t position = 0;
    for (;;) {
        const auto start = tsxsim::HecrCodec::findHeader(all + position, total - position);
        if (!start)
            break;
        const std::uint8_t *at = all + position + start->offset;
        // The length comes from the header's announced data length; when fewer bytes remain, the
        // incomplete frame is left for rest.
        const std::size_t frameLength =
            tsxsim::HecrCodec::frameLength(tsxsim::HecrCodec::announcedDataLength(at));
        if (total - position - start->offset < frameLength)
            break;
        // A frame with a bad sum or CRC is still kept, with its fault in unpackResult, and
        // scanning resumes after its announced length.
        const tsxsim::HecrCodec::Frame unpacked = tsxsim::HecrCodec::unpack(at, frameLength);
        HecrFrame frame;
        frame.skippedBefore = bytes.mid(qsizetype(position), qsizetype(start->offset));
        frame.wire = bytes.mid(qsizetype(position + start->offset), qsizetype(frameLength));
        frame.unpackResult = resultOf(unpacked);
        frame.option = unpacked.header.option;
        frame.command = unpacked.header.command;
        frame.parameter = unpacked.header.parameter;
        frame.extra = unpacked.header.extra;
        frame.data = QByteArray(reinterpret_cast<const char *>(unpacked.data.data()),
                                qsizetype(unpacked.data.size()));
        frames.append(frame);
        position += start->offset + frameLength;
    }
    // rest also keeps any stray bytes ahead of a cut-off frame.
    if (rest)
        *rest = bytes.mid(qsizetype(position));
    return frames;
}

std::function<bool(const QByteArray &)> hasFrame(int command)
{
    // Rescans all the bytes on every call, so the cost grows with each read in readUntil.
    return [command](const QByteArray &bytes) {
        for (const HecrFrame &frame : scanHecr(bytes)) {
            if (frame.command == command)
                return true;
        }
        return false;
    };
}

QByteArray unpackPecr(const QByteArray &frame)
{
    // Only a byte run of exactly kFrameLength is handed to the codec.
    if (frame.size() != qsizetype(tsxsim::PecrCodec::kFrameLength))
        return QByteArray();
    const std::optional<tsxsim::Bytes> payload = tsxsim::PecrCodec::unpack(
        reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size()));
    if (!payload)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(payload->data()), qsizetype(payload->size()));
}

QList<QByteArray> receivedFrames(const QStringList &transcript)
{
    QList<QByteArray> frames;
    for (const QString &line : transcript) {
        // Everything after the first space is read as hex.
        if (line.startsWith(QLatin1String("rx ")) || line.startsWith(QLatin1String("rx@")))
            frames << QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1());
    }
    return frames;
}

QList<HecrFrame> receivedHecr(const QStringList &transcript)
{
    QList<HecrFrame> frames;
    // Each transcript line is scanned on its own, so a frame split across two lines is not joined.
    for (const QByteArray &bytes : receivedFrames(transcript))
        frames += scanHecr(bytes);
    return frames;
}

DownloadBlocks joinDownload(const QList<HecrFrame> &frames, int command)
{
    DownloadBlocks blocks;
    for (const HecrFrame &frame : frames) {
        if (frame.command != command)
            continue;
        blocks.parameters << frame.parameter;
        blocks.extras << frame.extra;
        blocks.lengths << int(frame.data.size());
        blocks.joined += frame.data;
    }
    return blocks;
}

QList<LabelElement> labelElements(const QList<HecrFrame> &frames)
{
    // Each item has an 8-byte header: type, id, and a big-endian text length in bytes 2 and 3;
    // bytes 4 to 7 are skipped. For example, 01 02 00 05 gives type 1, id 2 and 5 bytes of text,
    // and the next item starts 13 bytes on. Scanning stops when fewer than 8 bytes remain.
    constexpr int kHeader = 8;
    const QByteArray data = joinDownload(frames, 0x5006).joined;
    QList<LabelElement> elements;
    for (int at = 0; at + kHeader <= data.size();) {
        LabelElement element;
        element.type = quint8(data[at]);
        element.id = quint8(data[at + 1]);
        const int length = (quint8(data[at + 2]) << 8) | quint8(data[at + 3]);
        element.text = data.mid(at + kHeader, length);
        elements << element;
        at += kHeader + length;
    }
    return elements;
}

QString hexLine(const QByteArray &bytes)
{
    // Uppercase hex pairs separated by single spaces.
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace SimHarness
