#pragma once
#include <QFile>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

// Whether anything opened or read a file since the watch began (Linux
// inotify): for addresses that must never make the program read a local file.
class FileOpenWatch
{
public:
    explicit FileOpenWatch(const QString &path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileOpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpenWatch(const FileOpenWatch &) = delete;
    FileOpenWatch &operator=(const FileOpenWatch &) = delete;

    bool ok() const { return m_fd >= 0; }
    bool touched()
    {
        alignas(inotify_event) char events[4096];
        while (m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0)
            m_touched = true;
        return m_touched;
    }

private:
    int m_fd;
    bool m_touched = false;
};
