#ifndef SAMBAFUNCTIONS_H
#define SAMBAFUNCTIONS_H

#include <QMap>
#include <QObject>
#include <QString>

// One mounted Windows share.
struct MSambaMountItem
{
    QString fSource;
    QString fMountPoint;
};

// The board's Windows file sharing: the on/off flag file, the few settings of smb.conf
// and the host table, the sharing password, and the two daemons nmbd and smbd.
class SambaFunctions : public QObject
{
    Q_OBJECT
public:
    // Whether the daemons are installed.
    static bool sambaExists();
    // Whether the flag file's first line reads "enabled", blanks and letter case aside.
    static bool isEnabledSamba();
    static bool setEnabledSamba(bool enabled);

    // Each setting sets its parameter of smb.conf's global section the way Samba reads
    // it: every line of the parameter there (any letter case, blanks, indent) becomes
    // "name = text", an absent one is added. A text with a control character or a trailing
    // backslash is refused. 0 on success, non-zero when the text is refused or the file
    // is missing or cannot be written; then nothing changed.
    static int setServerString(const QString &text);
    static int setWorkgroup(const QString &text);
    // Also the board's host name (/etc/hostname) and the 127.0.1.1 line of the host table,
    // all three files replaced together. The name is one host label of at most 15
    // characters (letters, digits, inner hyphens).
    static int setNetbiosName(const QString &name);

    // Sets the user's sharing password when sharing is installed and enabled; 1 when
    // smbpasswd failed or the input is unusable, 0 otherwise (also when nothing was done).
    static int changeSambaPassword(const QString &userName, const QString &password);

    static bool nmbdRunning();
    static bool smbdRunning();
    // Starts each daemon that is not running; 0.
    static int startServices();
    // Kills each running daemon; 0 when every kill succeeded.
    static int stopServices();
    static int restartServices();
    // Tells smbd to read its settings again; 0 on success.
    static int reloadParams();
    static int smbMount();

    // The value of key in group of smb.conf as Samba reads it; empty when absent.
    static QString getSambaParam(const QString &key, const QString &group);
    // Logs the mounted shares; the map stays empty.
    static QMap<int, MSambaMountItem> getSambaMountList();

    // How long the process list may take, 200 ms unless changed (tests on a loaded
    // machine give it longer).
    static int processListTimeoutMs();
    static void setProcessListTimeoutMs(int ms);
};

#endif // SAMBAFUNCTIONS_H
