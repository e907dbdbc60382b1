#ifndef TESTS_SYSFSTREE_H
#define TESTS_SYSFSTREE_H

// The part of sysfs the serial port reads to learn what carries a line, built in a board
// tree (the test's Q6_SYSROOT): the tty's class entry links to its device under
// sys/devices, and each device on the way down names its bus by a subsystem link, as the
// kernel lays them out. Links are relative, so the tree can be read from anywhere.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVector>

namespace SysfsTree {

// One device on the path below sys/devices and the bus it sits on ("" for none).
struct Level
{
    QString name;
    QString subsystem;
};

struct Device
{
    QVector<Level> levels;
    // The usb-serial port's latency timer in ms; -1: the file is not there.
    int latencyTimerMs = -1;
};

// ttyUSB0 of an FTDI adapter on a PC's USB controller.
inline Device usbSerialAdapter(const QString &tty, int latencyTimerMs)
{
    return {{{QStringLiteral("pci0000:00"), QString()},
             {QStringLiteral("0000:00:14.0"), QStringLiteral("pci")},
             {QStringLiteral("usb1"), QStringLiteral("usb")},
             {QStringLiteral("1-1"), QStringLiteral("usb")},
             {QStringLiteral("1-1:1.0"), QStringLiteral("usb")},
             {tty, QStringLiteral("usb-serial")}},
            latencyTimerMs};
}

// A CDC ACM modem-like device: the tty's device is the USB interface itself.
inline Device usbAcm()
{
    return {{{QStringLiteral("pci0000:00"), QString()},
             {QStringLiteral("0000:00:14.0"), QStringLiteral("pci")},
             {QStringLiteral("usb1"), QStringLiteral("usb")},
             {QStringLiteral("1-2"), QStringLiteral("usb")},
             {QStringLiteral("1-2:1.0"), QStringLiteral("usb")}},
            -1};
}

// The 8250 driver's platform device, as older kernels show the SoC's own UARTs.
inline Device platformUart()
{
    return {{{QStringLiteral("platform"), QString()},
             {QStringLiteral("serial8250"), QStringLiteral("platform")}},
            -1};
}

// Newer kernels put a serial-base port device between the UART and its tty.
inline Device serialBaseUart()
{
    return {{{QStringLiteral("platform"), QString()},
             {QStringLiteral("soc"), QStringLiteral("platform")},
             {QStringLiteral("2500400.serial"), QStringLiteral("platform")},
             {QStringLiteral("2500400.serial:0"), QStringLiteral("serial-base")},
             {QStringLiteral("2500400.serial:0.0"), QStringLiteral("serial-base")}},
            -1};
}

// A device on a bus the port does not know.
inline Device virtualDevice()
{
    return {{{QStringLiteral("virtual"), QString()},
             {QStringLiteral("tty-bridge"), QStringLiteral("bridge-bus")}},
            -1};
}

// Builds the device and the class entry of tty under root; false when a step failed.
inline bool add(const QString &root, const QString &tty, const Device &device)
{
    QDir top(root);
    QString path = QStringLiteral("sys/devices");
    for (const Level &level : device.levels) {
        path += QLatin1Char('/') + level.name;
        if (!top.mkpath(path))
            return false;
        if (level.subsystem.isEmpty())
            continue;
        const QString bus = QStringLiteral("sys/bus/") + level.subsystem;
        if (!top.mkpath(bus))
            return false;
        const int depth = path.count(QLatin1Char('/')) + 1;
        QString up;
        for (int i = 0; i < depth; ++i)
            up += QStringLiteral("../");
        const QString link = top.filePath(path + QStringLiteral("/subsystem"));
        // Devices shared by two ttys of one tree are linked once.
        if (!QFileInfo(link).isSymLink() && !QFile::link(up + bus, link))
            return false;
    }
    if (device.latencyTimerMs >= 0) {
        QFile latency(top.filePath(path + QStringLiteral("/latency_timer")));
        if (!latency.open(QIODevice::WriteOnly) ||
            latency.write(QByteArray::number(device.latencyTimerMs) + '\n') < 0)
            return false;
    }
    const QString entry = QStringLiteral("sys/class/tty/") + tty;
    // From sys/class/tty/NAME up to sys: three levels.
    return top.mkpath(entry) && QFile::link(QStringLiteral("../../../") + path.mid(4),
                                            top.filePath(entry + QStringLiteral("/device")));
}

// Takes the tty's entry away again (the devices stay; nothing links to them).
inline bool removeEntry(const QString &root, const QString &tty)
{
    return QDir(root + QStringLiteral("/sys/class/tty/") + tty).removeRecursively();
}

} // namespace SysfsTree

#endif // TESTS_SYSFSTREE_H
