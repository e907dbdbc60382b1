#ifndef SYSROOT_H
#define SYSROOT_H

#include <QString>

// Board paths ("/etc/...", "/dev/...", "/proc/...", "/bin/date") are resolved through
// here. On the board Q6_SYSROOT is unset and a path stays as it is; tests and the demo
// point Q6_SYSROOT at a tree of their own so that nothing of the host is read or changed.
namespace MSysRoot {

// The root put in front of board paths: the value of Q6_SYSROOT, or empty.
QString root();

// boardPath with the root in front when it is absolute; relative paths are left alone.
QString path(const QString &boardPath);

} // namespace MSysRoot

#endif // SYSROOT_H
