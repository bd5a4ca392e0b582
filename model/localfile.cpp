/*
 * Converts file names between raw bytes and QString, classifies paths, opens regular files and
 * replaces whole files through POSIX calls. fromNative and toNative are inverses: undecodable
 * bytes become escape units on the way in and the same bytes on the way out. Paths given to
 * kindOf, openRegular and writeWhole pass through toNative just before the system call. Nothing is
 * kept between calls; failures come back as a return value, with an optional error text.
 */
#include "model/localfile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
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
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only start overlong forms, and F5
    // upwards would exceed U+10FFFF; all of these fall through to 0.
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
    // Tested before any continuation byte is read, so a sequence cut off by the end of the buffer
    // yields 0 instead of a read past n.
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    const uint least[] = {0, 0, 0x80, 0x800, 0x10000};
    // C3 A9 gives 0xE9, at least 0x80 for two bytes, and is accepted. E0 80 AF gives 0x2F, below
    // the 0x800 needed for three bytes, and is refused.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

// The look at the previous unit separates an escape from the second half of a real pair: U+1F480
// is D83D DC80, whose DC80 must stay part of the character.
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
        // Collects the longest valid run, then escapes a single byte and tries again from the next
        // one. 61 FF 62 becomes "a", U+DCFF, "b". ASCII always decodes, so an escaped byte is at
        // least 0x80.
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
        // The text since the last escape is encoded as one run, which keeps surrogate pairs
        // together; two adjacent escapes merely give an empty run between them.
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
    // Any stat failure counts as Missing, including a dangling link or a folder that may not be
    // searched.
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
    // The open descriptor is examined, not the path, so the file tested is the file read even if
    // the name is changed in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = nonRegular;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // QFile closes the descriptor only once this open has succeeded; until then it belongs to this
    // function, hence the close on failure.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file->errorString();
        return false;
    }
    return true;
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    auto fail = [&](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    QByteArray target = toNative(path);
    if (target.isEmpty())
        return fail(ENOENT);
    // A link stays a link: the file it leads to is replaced.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(target.constData(), resolved))
            target = QByteArray(resolved);
    }
    // When the target exists, st now describes it, past any link; its mode is used again for
    // fchmod below.
    const bool existed = ::stat(target.constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);

    // The new file beside the old one, so the rename stays within one file system; made as any new file is (the
    // process's umask applies), then given the old file's permissions.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temporary;
    int fd = -1;
    // O_EXCL refuses a name already in use, so no other file is overwritten. Only that collision
    // leads to another draw; any other error ends the attempt at once.
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        temporary = target + '.';
        for (int i = 0; i < 6; ++i)
            temporary += kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters)) - 1)];
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errno);
    }
    if (fd < 0)
        return fail(EEXIST);
    // errno is passed by value as the argument, so close and unlink cannot change the code that is
    // reported.
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(code);
    };
    if (existed && ::fchmod(fd, st.st_mode & 07777) != 0)
        return abandon(errno);
    // write may take only part: of 10 bytes it may accept 4, and the next round offers the other
    // 6. A result of 0 becomes EIO so the loop cannot spin; empty input skips it and leaves an
    // empty file.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : EIO);
        done += n;
    }
    // Flushed before the rename, so that the name does not come to stand for contents that have
    // not reached the disk.
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        // abandon is not used from here on: it would close the descriptor a second time. errno is
        // saved first because unlink may overwrite it.
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(code);
    }
    return true;
}

} // namespace localfile
