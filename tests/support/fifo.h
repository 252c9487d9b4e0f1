#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO made at a path, watched while it lives: whoever opens it to read would wait there
// for a writer for good, so a thread opens the other end as soon as someone does, lets that
// reader go on (to an empty read) and remembers that it happened.
class Fifo
{
public:
    explicit Fifo(const QString &path)
        : path(path.toLocal8Bit())
    {
        made = mkfifo(this->path.constData(), 0600) == 0;
        if (made)
            watcher = std::thread([this] { watch(); });
    }
    ~Fifo()
    {
        stop = true;
        if (watcher.joinable())
            watcher.join();
    }

    bool isMade() const { return made; }
    bool wasOpened() const { return opened; }

private:
    void watch()
    {
        while (!stop) {
            // Opening the write end without waiting works only while a reader has it open.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QByteArray path;
    bool made = false;
    std::atomic<bool> opened{false};
    std::atomic<bool> stop{false};
    std::thread watcher;
};
