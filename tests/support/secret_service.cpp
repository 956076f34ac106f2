/*
 * Runs a keyring daemon as a child process for as long as the object lives. The constructor points
 * the child's folders at m_dir, hands it a password on standard input and polls the session bus
 * until org.freedesktop.secrets has an owner. The destructor stops the child first, and m_dir,
 * declared ahead of it, is removed afterwards.
 */
#include "secret_service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

SecretService::SecretService()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (daemon.isEmpty() || !m_dir.isValid())
        return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Its keyrings and control socket in a folder of its own, not the user's.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    env.insert(QStringLiteral("HOME"), m_dir.path());
    m_daemon.setProcessEnvironment(env);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(daemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    if (!m_daemon.waitForStarted(5000))
        return;
    m_daemon.write("throwaway");
    // With --unlock the daemon reads the password up to the end of input, so it would go on
    // waiting if this channel stayed open.
    m_daemon.closeWriteChannel();
    const QDeadlineTimer deadline(10000);
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    while (!deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            break;
        QThread::msleep(20); // start-up only: nothing else runs yet
    }
    // Asked once more because the loop can also end on the deadline.
    m_running = bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

SecretService::~SecretService()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}
