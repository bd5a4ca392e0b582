#pragma once

// The start of a PNG file that declares any size, without its picture data: enough for readers that look at the
// header, so a test can name a "30000 x 30000" picture without making one.

#include <QByteArray>

namespace fixtures {

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (char b : bytes) {
        crc ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline QByteArray bigEndian(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

inline QByteArray pngChunk(const QByteArray &typeAndData)
{
    return bigEndian(quint32(typeAndData.size() - 4)) + typeAndData + bigEndian(crc32(typeAndData));
}

// A PNG that says it is width x height pixels of 8-bit RGB: its header and where the picture data would begin.
inline QByteArray pngHeader(quint32 width, quint32 height)
{
    const QByteArray rgb8("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR" + bigEndian(width) + bigEndian(height) + rgb8) +
           pngChunk("IDAT");
}

} // namespace fixtures
