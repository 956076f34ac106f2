#include "single_instance.h"

#include "base/debug_log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#ifdef TELVANTO_X11
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#endif

namespace {

// A start's message: one line of JSON, {"arguments": [...], "activationToken": "..."}.
constexpr qint64 kMaxMessage = 1 << 20;
// A connection that has not said its line by then is dropped.
constexpr int kServeTimeoutMs = 10000;
constexpr char kTaken = '\x01';

QString runtimeBase(const QString &folder)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // The folder's path decides the name: programs with folders of their own
    // (tests, a second user profile) never meet.
    const QByteArray path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/telvanto-") + QString::fromLatin1(digest);
}

#ifdef TELVANTO_X11
// A window manager that keeps windows from taking the focus lets one have it
// for the user's action: the time in the later start's startup id (after
// "_TIME"). Qt asks with the time of its own last event, which is older.
void activateOnX11(QWindow *window, const QString &startupId)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    bool ok = false;
    const unsigned long time = at < 0 ? 0 : startupId.sliced(at + 5).toULong(&ok);
    if (!x11 || !x11->display())
        return;
    Display *display = x11->display();
    const auto target = static_cast<::Window>(window->winId());
    auto clientMessage = [&](const char *type, int format) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, type, False);
        event.xclient.format = format;
        return event;
    };
    if (ok) {
        XEvent event = clientMessage("_NET_ACTIVE_WINDOW", 32);
        event.xclient.data.l[0] = 1; // from an application
        event.xclient.data.l[1] = long(time);
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    // The later start showed no window of its own: its launch feedback (a
    // busy pointer) ends now rather than at its time-out.
    QByteArray remove = "remove: ID=\"";
    for (const char c : startupId.toUtf8()) {
        if (c == '"' || c == '\\')
            remove += '\\';
        remove += c;
    }
    remove += "\"";
    remove += '\0';
    for (qsizetype i = 0; i < remove.size(); i += 20) {
        XEvent event = clientMessage(i == 0 ? "_NET_STARTUP_INFO_BEGIN" : "_NET_STARTUP_INFO", 8);
        const QByteArray part = remove.mid(i, 20);
        std::copy(part.begin(), part.end(), event.xclient.data.b);
        XSendEvent(display, DefaultRootWindow(display), False, PropertyChangeMask, &event);
    }
    XFlush(display);
}
#endif

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent),
      m_base(runtimeBase(folder)),
      m_lock(m_base + QStringLiteral(".lock"))
{
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file, before the lock goes
}

SingleInstance::Role SingleInstance::claim(const QStringList &arguments, const QString &activationToken,
                                           int answerTimeoutMs)
{
    if (m_lock.tryLock(0)) {
        listen();
        return Role::First;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // No lock can be had here at all (an unwritable runtime folder):
        // running beats refusing to start.
        DebugLog::write(logPlatform(), QStringLiteral("Cannot take the lock %1 (error %2); starting regardless")
                                           .arg(lockPath())
                                           .arg(int(m_lock.error())));
        return Role::First;
    }
    return handOver(arguments, activationToken, answerTimeoutMs) ? Role::HandedOver : Role::NoAnswer;
}

bool SingleInstance::listen()
{
    QLocalServer::removeServer(socketPath()); // left by a program that died: we hold the lock now
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        DebugLog::write(
            logPlatform(),
            QStringLiteral("Later starts cannot reach this one at %1: %2").arg(socketPath(), m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void SingleInstance::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kServeTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxMessage) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        const QByteArray line = socket->readLine(kMaxMessage);
        QJsonParseError error;
        const QJsonDocument message = QJsonDocument::fromJson(line, &error);
        const QJsonValue list = message.object().value(QLatin1String("arguments"));
        if (error.error != QJsonParseError::NoError || !list.isArray()) {
            DebugLog::write(
                logPlatform(),
                QStringLiteral("A later start sent a message that is not one: %1").arg(error.errorString()));
            socket->abort();
            socket->deleteLater();
            return;
        }
        QStringList arguments;
        for (const QJsonValue &v : list.toArray())
            arguments << v.toString();
        const QString token = message.object().value(QLatin1String("activationToken")).toString();
        socket->write(&kTaken, 1);
        socket->disconnectFromServer(); // after the byte is written
        emit argumentsReceived(arguments);
        emit activationRequested(token);
    });
}

bool SingleInstance::handOver(const QStringList &arguments, const QString &activationToken, int timeoutMs)
{
    QJsonObject object;
    object.insert(QLatin1String("arguments"), QJsonArray::fromStringList(arguments));
    object.insert(QLatin1String("activationToken"), activationToken);
    const QByteArray message = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    // The first program takes the lock a moment before it listens: a refused
    // connection is tried again until the time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            QThread::msleep(50);
            continue;
        }
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(int(deadline.remainingTime()))) {}
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(int(deadline.remainingTime()))) {}
        if (socket.read(1) == QByteArray(1, kTaken))
            return true;
        DebugLog::write(logPlatform(),
                        QStringLiteral("The running program at %1 did not take the arguments").arg(socketPath()));
        return false;
    }
    DebugLog::write(logPlatform(), QStringLiteral("The running program does not answer at %1").arg(socketPath()));
    return false;
}

void SingleInstance::bringToFront(QWindow *window, const QString &activationToken)
{
    if (!window)
        return;
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->setVisible(true); // keeps a full-screen window full-screen, unlike show()
    // Wayland lets a window be activated with the token the desktop gave the
    // later start; Qt's Wayland shell takes it from the environment.
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland"))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->raise();
    window->requestActivate();
#ifdef TELVANTO_X11
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
        activateOnX11(window, activationToken);
#endif
}
