#ifndef PROTOCOL_H
#define PROTOCOL_H

// One framing of the module's serial line. The command parser keeps a list of these and
// tries each on the bytes it received; the command senders build requests with them.

namespace DAZOV_TSXLIB {

enum ProtocolType : int
{
    ptHecr = 0,
    ptPecr = 1,
};

class Protocol
{
public:
    Protocol(int protocolType, int length) : fProtocolType(protocolType), fLength(length) {}
    virtual ~Protocol();

    Protocol(const Protocol &) = delete;
    Protocol &operator=(const Protocol &) = delete;

    // Offset of the first frame start in buf, or a negative number when there is none.
    virtual int checkProtocol(const unsigned char *buf, int len) = 0;

    // Writes the frame for len bytes of data to out; returns its length, or -1.
    virtual int packData(const unsigned char *data, int len, unsigned char *out) = 0;

    // Finds the first frame in the len received bytes of buf and writes its data to out
    // (which must hold len bytes; a frame never carries more data than that). Returns the
    // number of data bytes (0 allowed) or a negative number. Allocates nothing.
    virtual int unpackData(const unsigned char *buf, int len, unsigned char *out) = 0;

    int protocolType() const { return fProtocolType; }
    // Hecr: the header length; Pecr: the whole frame length.
    int length() const { return fLength; }

protected:
    int fProtocolType;
    int fLength;
};

} // namespace DAZOV_TSXLIB

#endif // PROTOCOL_H
