#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

// Counts the writes of one file from now on, by a writer that puts it in place whole: each
// time it appears in its directory, created, linked or renamed there (inotify on the
// directory, which has to exist). A write into the file as it stands is not seen.
class FileWrites
{
public:
    explicit FileWrites(const QString &path)
        : name(QFileInfo(path).fileName().toLocal8Bit())
        , fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            inotify_add_watch(fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(),
                              IN_CREATE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd >= 0)
            close(fd);
    }
    FileWrites(const FileWrites &) = delete;
    FileWrites &operator=(const FileWrites &) = delete;

    bool isWatching() const { return fd >= 0; }

    // The writes so far; the kernel has queued each by the time the writer's call returned.
    int count()
    {
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t length;
        while ((length = read(fd, buffer, sizeof buffer)) > 0) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0 && name == event->name)
                    ++writes;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    QByteArray name;
    int fd;
    int writes = 0;
};
