#pragma once
#include <QProcess>
#include <QTemporaryDir>

// A real Secret Service (gnome-keyring's daemon, secrets only) on the test's
// private session bus, its login keyring unlocked with a throwaway password
// and kept in a folder of its own. Construct after TestEnvironment.
class SecretService
{
public:
    SecretService();
    ~SecretService();
    // False when the daemon is not installed or did not take its bus name.
    bool isRunning() const { return m_running; }
    QString keyringFolder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    bool m_running = false;
};
