#include "MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace DAZOV_TSXLIB {

void MemoryStream::Init(int size)
{
    fBuffer.assign(static_cast<size_t>(std::max(size, 0)), 0);
    fPosition = 0;
}

void MemoryStream::Seek(int position)
{
    fPosition = std::min(std::max(position, 0), Size());
}

int MemoryStream::available(int n)
{
    if (n <= 0)
        return 0;
    if (fBuffer.empty())
        Init(n);
    return std::min(n, Size() - fPosition);
}

int MemoryStream::Read(unsigned char *destination, int offset, int n)
{
    if (!destination) {
        fprintf(stderr, "%s(%d): Error! Read data pointer is NULL!\n", __FILE__, __LINE__);
        return -1;
    }
    const int count = available(n);
    if (count > 0)
        std::memcpy(destination + offset, fBuffer.data() + fPosition, static_cast<size_t>(count));
    fPosition += count;
    return count;
}

int MemoryStream::Write(const unsigned char *source, int offset, int n)
{
    if (!source) {
        fprintf(stderr, "%s(%d): Error! Write data pointer is NULL!\n", __FILE__, __LINE__);
        return -1;
    }
    const int count = available(n);
    if (count > 0)
        std::memcpy(fBuffer.data() + fPosition, source + offset, static_cast<size_t>(count));
    fPosition += count;
    return count;
}

} // namespace DAZOV_TSXLIB
