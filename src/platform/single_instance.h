#pragma once
#include <QLockFile>
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QWindow;

// One program at a time for one preferences folder, so that two never write
// the same file. The first start holds a lock file and listens on a local
// socket, both in the runtime folder under a name made from the folder's
// path; a later start hands its arguments to the first through the socket
// and ends. The lock goes with its process (the system releases it on any
// exit, a crash too), so a program that died blocks no start: the next first
// start takes the lock and removes the socket left behind.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `folder`: the preferences folder the programs must not share.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        First,      // this program runs; later starts reach it
        HandedOver, // another runs and took the arguments: this one ends
        NoAnswer,   // another holds the lock but did not answer in time
    };
    // `activationToken`: what the desktop gave this start to bring a window
    // to the front (X11 startup id or Wayland activation token), or "".
    // The first program answers from its event loop, which a start under
    // load keeps busy for seconds while it builds the window.
    Role claim(const QStringList &arguments, const QString &activationToken, int answerTimeoutMs = 20000);

    // Where the two meet (for tests and the log).
    QString socketPath() const { return m_base + QStringLiteral(".socket"); }
    QString lockPath() const { return m_base + QStringLiteral(".lock"); }

    // Brings the window to the front, as far as the desktop lets a program.
    static void bringToFront(QWindow *window, const QString &activationToken);

signals:
    // A later start's arguments; the first program decides what they mean.
    void argumentsReceived(const QStringList &arguments);
    // A later start asked for this program's window.
    void activationRequested(const QString &activationToken);

private:
    bool listen();
    bool handOver(const QStringList &arguments, const QString &activationToken, int timeoutMs);
    void serve(QLocalSocket *socket);

    QString m_base; // runtime folder + name, without suffix
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};
