#pragma once
#include <QByteArray>
#include <QTemporaryDir>

// A D-Bus session bus of the test process's own, so that what the program
// says to desktop services (the screen saver) reaches stand-ins and never
// the developer's desktop. Started before the application object; the
// daemon is stopped with the process.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    bool isRunning() const { return !m_address.isEmpty(); }
    const QByteArray &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QByteArray m_address;
    long m_pid = 0;
};
