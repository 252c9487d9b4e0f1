#include "kernelfile.h"

#include <sys/stat.h>

namespace {
// Read in steps of this, so that a short text never takes room for the longest.
constexpr qint64 step = 16384;
}

KernelFile::KernelFile(const QString &path, qint64 limit)
    : file(path)
    , limit(limit)
{
}

// Open, and at its start. A file with no link left was removed from its path, or replaced
// there by one renamed over it (a kernel file never is): the path is opened again.
bool KernelFile::ready()
{
    if (file.isOpen()) {
        struct stat status;
        if (::fstat(file.handle(), &status) == 0 && status.st_nlink > 0)
            return file.seek(0);
        file.close();
    }
    // Unbuffered: every read goes to the kernel, never to what Qt read before.
    return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

std::optional<QByteArray> KernelFile::read()
{
    if (!ready()) {
        file.close();
        return std::nullopt;
    }
    qint64 size = 0;
    for (;;) {
        const qint64 room = qMin(step, limit + 1 - size);
        text.resize(int(size + room));
        const qint64 got = file.read(text.data() + size, room);
        if (got < 0) {
            file.close();
            return std::nullopt;
        }
        size += got;
        // QFile reads until the room is full or the file ends.
        if (got < room || size > limit)
            break;
    }
    if (size > limit)
        return std::nullopt;
    text.resize(int(size));
    return text;
}
