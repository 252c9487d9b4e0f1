#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// A kernel file that the panel reads at every tick (/proc/net/dev, a sensor's temperature),
// kept open between reads: the kernel makes its text anew for each read from the start, so
// the file need not be looked up, opened and closed again each time, which was most of what
// reading it cost.
class KernelFile
{
public:
    // At most `limit` bytes are ever read; a longer text is no text.
    KernelFile(const QString &path, qint64 limit);

    // The whole text as it is now; nothing when the file cannot be opened or read, or is
    // longer than the limit. A failed read closes the file, and the next opens it again; so
    // does one of a file that has no link left (removed, or replaced by one renamed over it),
    // which is read no more.
    std::optional<QByteArray> read();

private:
    bool ready();

    QFile file;
    const qint64 limit;
    QByteArray text; // the last text, whose room the next read reuses
};
