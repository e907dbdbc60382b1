// The host table and the resolver file, as the program writes them, read by the C
// library itself: getent, with the written file bind-mounted over /etc/hosts or
// /etc/resolv.conf. The test runs itself again inside a private mount and network
// namespace (unshare -n -m), where it may mount, and where a small DNS responder of its
// own answers on loopback addresses, so that the resolver's use of every line (servers in
// order, search list, options) shows in the addresses it returns. The machine's own files
// and links are never touched; without unshare (no root) the tests are skipped.

#include "TestSupport.h"
#include "linuxfunction.h"
#include "netfunction.h"
#include "sambafunctions.h"

#include <QtTest>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

const PrivateNamespace kNamespace("net", {"-n", "-m", "--propagation", "private"});

// The resolver's servers in this namespace: loopback addresses, each answered by the
// responder with an address that names the server (127.200+index.name.1).
const QStringList kServers = {"127.0.0.53", "127.0.0.54", "127.0.0.55"};
// The names the responder knows, numbered from 1; it answers others with NXDOMAIN.
const QStringList kNames = {"probe.corp.example", "a.b.corp.example", "a.b"};

// A DNS responder on UDP port 53 of the given addresses, in a thread of its own: A
// queries for known names get one answer, other types of known names none, unknown
// names NXDOMAIN.
class TinyResponder
{
public:
    ~TinyResponder() { stop(); }

    bool start(const QStringList &addresses)
    {
        if (::pipe(fStopPipe) != 0)
            return false;
        for (const QString &address : addresses) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(53);
            if (fd < 0 || ::inet_pton(AF_INET, qPrintable(address), &local.sin_addr) != 1 ||
                ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
                if (fd >= 0)
                    ::close(fd);
                return false;
            }
            fSockets.push_back(fd);
        }
        fThread = std::thread([this] { serve(); });
        return true;
    }

    void stop()
    {
        if (fThread.joinable()) {
            const char byte = 0;
            if (::write(fStopPipe[1], &byte, 1) == 1)
                fThread.join();
            else
                fThread.detach();
        }
        for (const int fd : fSockets)
            ::close(fd);
        fSockets.clear();
        for (int &fd : fStopPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }

private:
    void serve()
    {
        std::vector<pollfd> fds;
        fds.push_back({fStopPipe[0], POLLIN, 0});
        for (const int fd : fSockets)
            fds.push_back({fd, POLLIN, 0});
        for (;;) {
            if (::poll(fds.data(), fds.size(), -1) < 0)
                return;
            if (fds[0].revents)
                return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & POLLIN)
                    answer(fds[i].fd, int(i - 1));
            }
        }
    }

    static void answer(int fd, int server)
    {
        unsigned char query[512];
        sockaddr_in peer{};
        socklen_t peerSize = sizeof peer;
        const ssize_t size =
            ::recvfrom(fd, query, sizeof query, 0, reinterpret_cast<sockaddr *>(&peer), &peerSize);
        if (size < 17)
            return;
        // The question: labels up to the empty one, then type and class.
        QStringList labels;
        ssize_t at = 12;
        while (at < size && query[at] != 0) {
            const int length = query[at];
            if (length > 63 || at + 1 + length >= size)
                return;
            labels << QString::fromLatin1(reinterpret_cast<const char *>(query + at + 1), length)
                          .toLower();
            at += 1 + length;
        }
        const ssize_t questionEnd = at + 5;
        if (questionEnd > size)
            return;
        const int type = (query[at + 1] << 8) | query[at + 2];
        const int name = kNames.indexOf(labels.join('.')) + 1;

        QByteArray reply(reinterpret_cast<const char *>(query), int(questionEnd));
        reply[2] = char(0x80 | (query[2] & 0x01));   // an answer; recursion desired as asked
        reply[3] = char(0x80 | (name == 0 ? 3 : 0)); // recursion available; NXDOMAIN or not
        const bool answers = name > 0 && type == 1;
        reply[6] = 0;
        reply[7] = answers ? 1 : 0;
        for (int i = 8; i < 12; ++i)
            reply[i] = 0;
        if (answers) {
            const char record[] = {char(0xc0), 12, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4};
            reply.append(record, sizeof record);
            reply.append(char(127));
            reply.append(char(200 + server));
            reply.append(char(name));
            reply.append(char(1));
        }
        ::sendto(fd, reply.constData(), size_t(reply.size()), 0,
                 reinterpret_cast<sockaddr *>(&peer), peerSize);
    }

    std::vector<int> fSockets;
    int fStopPipe[2] = {-1, -1};
    std::thread fThread;
};

// A file bind-mounted over a file of the machine, in this namespace only, while it lives.
class BindMount
{
public:
    BindMount(const QString &source, const char *target) : fTarget(target)
    {
        fMounted =
            ::mount(QFile::encodeName(source).constData(), target, nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount()
    {
        if (fMounted)
            ::umount2(fTarget, MNT_DETACH);
    }
    bool isMounted() const { return fMounted; }

private:
    const char *fTarget;
    bool fMounted = false;
};

// getent's answer for one key, blanks collapsed, with its exit code in front: "0 127.0.0.1
// name" or "2".
QString getent(const QString &database, const QString &key)
{
    QProcess process;
    process.start(QStringLiteral("getent"), {database, key});
    if (!process.waitForFinished(60000))
        return QStringLiteral("did not finish");
    const QString firstLine =
        QString::fromLocal8Bit(process.readAllStandardOutput()).section('\n', 0, 0).simplified();
    return QString::number(process.exitCode()) +
           (firstLine.isEmpty() ? QString() : QLatin1Char(' ') + firstLine);
}

} // namespace

class tst_ResolverFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void resolverReadsSavedFile_data();
    void resolverReadsSavedFile();
    void hostsAfterSetHostName_data();
    void hostsAfterSetHostName();
    void hostsAfterSetNetbiosName();

private:
    // getent's answers for the keys, one line each, with a file of the tree standing in
    // for a file of the machine and nsswitch.conf naming only the given source.
    QStringList lookups(const SysRoot &root, const char *file, const QString &source,
                        const QString &database, const QStringList &keys);

    TinyResponder fResponder;
    bool fReady = false;
};

void tst_ResolverFiles::initTestCase()
{
    if (!kNamespace.isEntered())
        return;
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}), 0);
    QVERIFY(fResponder.start(kServers));
    fReady = true;
}

void tst_ResolverFiles::init()
{
    if (!kNamespace.isEntered())
        QSKIP("no private mount and network namespace (unshare -n -m needs root)");
    QVERIFY(fReady);
}

QStringList tst_ResolverFiles::lookups(const SysRoot &root, const char *file, const QString &source,
                                       const QString &database, const QStringList &keys)
{
    const QString nsswitch = root.path("/test-nsswitch.conf");
    if (!writeFile(nsswitch, "hosts: " + source.toLatin1() + "\n"))
        return {"nsswitch.conf not written"};
    const BindMount switched(nsswitch, "/etc/nsswitch.conf");
    const BindMount replaced(root.path(file), file);
    if (!switched.isMounted() || !replaced.isMounted())
        return {QStringLiteral("%1 not mounted").arg(QLatin1String(file))};
    QStringList answers;
    for (const QString &key : keys)
        answers << key + ": " + getent(database, key);
    return answers;
}

void tst_ResolverFiles::resolverReadsSavedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("servers"); // empty: as read
    QTest::addColumn<QStringList>("answers");

    const QByteArray installed = "# by the installer\n"
                                 "search corp.example\n"
                                 "nameserver 127.0.0.53 # primary\n"
                                 "nameserver 127.0.0.54\n"
                                 "options ndots:2 timeout:1 attempts:1\n";
    // probe is found through the search list only; a.b, with fewer dots than ndots:2, is
    // tried with the search list first; an address 127.200+N names server N. (getent
    // hosts, not ahosts: getaddrinfo's AI_ADDRCONFIG finds no address here but loopback.)
    QTest::newRow("saved as read") << installed << QStringList()
                                   << QStringList{"probe: 0 127.200.1.1 probe.corp.example",
                                                  "a.b: 0 127.200.2.1 a.b.corp.example"};
    QTest::newRow("primary server changed")
        << installed << QStringList{"127.0.0.55", "127.0.0.54"}
        << QStringList{"probe: 0 127.202.1.1 probe.corp.example",
                       "a.b: 0 127.202.2.1 a.b.corp.example"};
    QTest::newRow("second server changed, primary kept")
        << installed << QStringList{"127.0.0.53", "127.0.0.55"}
        << QStringList{"probe: 0 127.200.1.1 probe.corp.example",
                       "a.b: 0 127.200.2.1 a.b.corp.example"};
    QTest::newRow("server added to a file without one")
        << QByteArray("search corp.example\noptions timeout:1 attempts:1\n")
        << QStringList{"127.0.0.54"}
        << QStringList{"probe: 0 127.201.1.1 probe.corp.example", "a.b: 0 127.201.3.1 a.b"};
}

void tst_ResolverFiles::resolverReadsSavedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, servers);
    SysRoot root;
    QVERIFY(root.write("/etc/resolv.conf", file));
    MNetwork network;
    network.enumerateResolvConf();
    if (!servers.isEmpty()) {
        network.nameServers().clear();
        for (const QString &server : servers)
            network.nameServers() << QHostAddress(server);
    }
    QVERIFY(network.saveResolvConf());
    QTEST(lookups(root, "/etc/resolv.conf", "dns", "hosts", {"probe", "a.b"}), "answers");
}

void tst_ResolverFiles::hostsAfterSetHostName_data()
{
    QTest::addColumn<QByteArray>("hosts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("answers");

    const QByteArray board = "127.0.0.1\tlocalhost\n127.0.0.1\tscale-01\n"
                             "127.0.1.10 printer-gw\n::1\tlocalhost ip6-localhost\n";
    QTest::newRow("name beside a longer one")
        << board << "scale-0"
        << QStringList{"scale-0: 0 127.0.0.1 scale-0", "scale-01: 0 127.0.0.1 scale-01",
                       "printer-gw: 0 127.0.1.10 printer-gw",
                       "ip6-localhost: 0 ::1 localhost ip6-localhost"};
    QTest::newRow("old name replaced")
        << board << "scale-7"
        << QStringList{"scale-7: 0 127.0.0.1 scale-7", "scale-01: 2",
                       "printer-gw: 0 127.0.1.10 printer-gw",
                       "ip6-localhost: 0 ::1 localhost ip6-localhost"};
    QTest::newRow("part of localhost")
        << board << "local"
        << QStringList{"local: 0 127.0.0.1 local", "localhost: 0 ::1 localhost ip6-localhost"};
}

void tst_ResolverFiles::hostsAfterSetHostName()
{
    QFETCH(QByteArray, hosts);
    QFETCH(QString, name);
    QFETCH(QStringList, answers);
    SysRoot root;
    FakePrograms fakes;
    QVERIFY(root.write("/etc/hosts", hosts));
    if (QTest::currentDataTag() == QByteArray("old name replaced"))
        QVERIFY(root.write("/etc/hostname", "scale-01\n"));
    QVERIFY(root.write("/usr/bin/hostnamectl", "#!/bin/sh\nexit 0\n", true));
    QVERIFY(MLinuxFunction::setHostName(name));
    QStringList keys;
    for (const QString &answer : answers)
        keys << answer.section(':', 0, 0);
    QCOMPARE(lookups(root, "/etc/hosts", "files", "hosts", keys), answers);
}

void tst_ResolverFiles::hostsAfterSetNetbiosName()
{
    SysRoot root;
    QVERIFY(root.write("/etc/samba/smb.conf", "[global]\n   netbios name = OLD\n"));
    QVERIFY(root.write("/etc/hosts", "127.0.0.1\tlocalhost\n127.0.1.10 printer-gw\n"
                                     "127.0.1.1\told\n"));
    QCOMPARE(SambaFunctions::setNetbiosName("SCALE-7"), 0);
    QCOMPARE(
        lookups(root, "/etc/hosts", "files", "hosts",
                {"SCALE-7", "scale-7", "old", "printer-gw", "localhost"}),
        (QStringList{"SCALE-7: 0 127.0.1.1 SCALE-7", "scale-7: 0 127.0.1.1 SCALE-7", "old: 2",
                     "printer-gw: 0 127.0.1.10 printer-gw", "localhost: 0 127.0.0.1 localhost"}));
    // Without a 127.0.1.1 line the name is added.
    QVERIFY(root.write("/etc/hosts", "127.0.0.1\tlocalhost\n"));
    QCOMPARE(SambaFunctions::setNetbiosName("SCALE-8"), 0);
    QCOMPARE(lookups(root, "/etc/hosts", "files", "hosts", {"SCALE-8", "localhost"}),
             (QStringList{"SCALE-8: 0 127.0.1.1 SCALE-8", "localhost: 0 127.0.0.1 localhost"}));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int exitCode = 0;
    if (kNamespace.rerunInside(app, &exitCode))
        return exitCode;
    tst_ResolverFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resolverfiles.moc"
