#include "model/localfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace localfile {

namespace {

// Length of the valid UTF-8 sequence at s[0 … n), or 0 when it is not one.
int sequenceLength(const uchar *s, qsizetype n)
{
    const uchar c = s[0];
    int length;
    uint code;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    const uint least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

bool isEscapedByte(const QString &s, qsizetype i)
{
    const char16_t c = s.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !s.at(i - 1).isHighSurrogate());
}

} // namespace

QString fromNative(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const uchar *s = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype start = i;
        while (i < n) {
            const int length = sequenceLength(s + i, n - i);
            if (length == 0)
                break;
            i += length;
        }
        out += QString::fromUtf8(bytes.constData() + start, i - start);
        if (i < n)
            out += QChar(char16_t(0xDC00 + s[i++]));
    }
    return out;
}

QByteArray toNative(const QString &path)
{
    QByteArray out;
    out.reserve(path.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!isEscapedByte(path, i))
            continue;
        out += QStringView(path).mid(start, i - start).toUtf8();
        out += char(path.at(i).unicode() - 0xDC00);
        start = i + 1;
    }
    out += QStringView(path).mid(start).toUtf8();
    return out;
}

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(fromNative(QByteArray(argv[i])));
    return list;
}

Kind kindOf(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(toNative(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISREG(st.st_mode))
        return Kind::Regular;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

bool openRegular(QFile *file, const QString &path, const QString &nonRegular, QString *error)
{
    // Without waiting: opening a pipe for reading blocks until someone writes to it.
    const int fd = ::open(toNative(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = nonRegular;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file->errorString();
        return false;
    }
    return true;
}

} // namespace localfile
