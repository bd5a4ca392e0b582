#include "media/stillcheck.h"

#include <QFile>

#include <array>
#include <cstring>

namespace stillcheck {

namespace {

const std::array<quint32, 256> &crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

quint32 crcUpdate(quint32 crc, const char *data, qint64 n)
{
    const std::array<quint32, 256> &t = crcTable();
    for (qint64 i = 0; i < n; ++i)
        crc = t[(crc ^ uchar(data[i])) & 0xff] ^ (crc >> 8);
    return crc;
}

quint32 bigEndian(const char *p)
{
    return quint32(uchar(p[0])) << 24 | quint32(uchar(p[1])) << 16 | quint32(uchar(p[2])) << 8 | quint32(uchar(p[3]));
}

} // namespace

bool damagedPng(const QString &path)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char head[8];
    if (file.read(head, 8) != 8 || std::memcmp(head, kSignature, 8) != 0)
        return false;
    QByteArray buffer;
    for (;;) {
        if (file.read(head, 8) != 8)
            return true; // no image end
        const quint32 length = bigEndian(head);
        if (length > 0x7fffffffu)
            return true; // the format's own bound
        const bool end = std::memcmp(head + 4, "IEND", 4) == 0;
        // Critical chunks (an upper-case first letter) stop the decoder on a bad checksum; others it passes over.
        const bool critical = !(head[4] & 0x20);
        quint32 crc = crcUpdate(0xffffffffu, head + 4, 4);
        for (qint64 left = length; left > 0;) {
            buffer = file.read(std::min<qint64>(left, 1 << 20));
            if (buffer.isEmpty())
                return true; // cut short within the chunk
            if (critical)
                crc = crcUpdate(crc, buffer.constData(), buffer.size());
            left -= buffer.size();
        }
        char stored[4];
        const qint64 got = file.read(stored, 4);
        // The decoder lets a file lacking the end's checksum pass, as some writers leave it out.
        if (end)
            return got == 4 && (crc ^ 0xffffffffu) != bigEndian(stored);
        if (got != 4)
            return true;
        if (critical && (crc ^ 0xffffffffu) != bigEndian(stored))
            return true;
    }
}

} // namespace stillcheck
