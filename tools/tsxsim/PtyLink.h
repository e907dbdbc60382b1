#ifndef TSXSIM_PTYLINK_H
#define TSXSIM_PTYLINK_H

#include <string>

namespace tsxsim {

// The module's end of the line: a pseudo-terminal whose slave the host opens, optionally
// reached through a symbolic link. The simulator keeps a descriptor of the slave open
// itself, so the master never hangs up when the host closes the line and a host can open
// it again; it watches the slave node for opens and closes to know when a host is there.
class PtyLink
{
public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;

    // Creates the pty, puts the slave in raw 8N1 at the baud rate and starts watching it.
    bool open(int baudRate, std::string &error);
    // Links path to the slave. An existing path is refused unless it is a dangling link,
    // the leftover of a simulator that was killed.
    bool createLink(const std::string &path, std::string &error);
    // Removes the link when it still points to this pty.
    void removeLink();

    const std::string &slavePath() const { return fSlavePath; }
    int masterFd() const { return fMasterFd; }
    int watchFd() const { return fWatchFd; }

    // Reads the pending open and close events of the slave; true when the number of host
    // descriptors went from zero to some or back, which connected() then tells, or back to
    // zero on the way (hostLeft()): a host that closes and another that opens at once are
    // still two hosts.
    bool takeWatchEvents();
    bool connected() const { return fHostOpens > 0; }
    // Whether the events takeWatchEvents read last took the host's descriptors to zero.
    bool hostLeft() const { return fHostLeft; }
    // Drops what the module sent and no host read, so the next host starts clean.
    void discardUnreadOutput();
    // The speed the host set on its side of the line, 0 when unknown.
    int hostBaudRate() const;

private:
    void closeAll();

    int fMasterFd = -1;
    int fSlaveFd = -1;
    int fWatchFd = -1;
    int fHostOpens = 0;
    bool fHostLeft = false;
    std::string fSlavePath;
    std::string fLinkPath;
};

// Bits per second of a termios speed constant, 0 for one this code does not know.
int baudFromSpeed(unsigned int speed);
// The termios speed constant of a rate, 0 when there is none.
unsigned int speedFromBaud(int baudRate);

} // namespace tsxsim

#endif // TSXSIM_PTYLINK_H
