#ifndef MEMORYSTREAM_H
#define MEMORYSTREAM_H

// One owned byte buffer with a position: reads and writes copy at the position and move it,
// never beyond the buffer's size.

#include <vector>

namespace DAZOV_TSXLIB {

class MemoryStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(int size) { Init(size); }

    // A new zeroed buffer of size bytes; the position goes back to 0.
    void Init(int size);
    // Copies up to n bytes from the position to destination + offset; returns the count,
    // or -1 for a null destination. Without a buffer, one of n bytes is made first.
    int Read(unsigned char *destination, int offset, int n);
    // Copies up to n bytes of source + offset to the position; returns the count, or -1
    // for a null source. Without a buffer, one of n bytes is made first.
    int Write(const unsigned char *source, int offset, int n);

    int Size() const { return static_cast<int>(fBuffer.size()); }
    int Position() const { return fPosition; }
    // Clamped to 0..Size().
    void Seek(int position);
    const unsigned char *Data() const { return fBuffer.data(); }

private:
    int available(int n);

    std::vector<unsigned char> fBuffer;
    int fPosition = 0;
};

} // namespace DAZOV_TSXLIB

#endif // MEMORYSTREAM_H
