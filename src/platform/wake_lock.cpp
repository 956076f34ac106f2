#include "wake_lock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QJSEngine>

static const char *kService = "org.freedesktop.ScreenSaver";
static const char *kPath = "/org/freedesktop/ScreenSaver";

WakeLock *WakeLock::create(QQmlEngine *, QJSEngine *)
{
    static WakeLock *lock = new WakeLock(nullptr);
    QJSEngine::setObjectOwnership(lock, QJSEngine::CppOwnership);
    return lock;
}

void WakeLock::acquire()
{
    if (m_count++ == 0) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
        call << QStringLiteral("Telvanto") << QStringLiteral("Playing a channel");
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<uint> reply = *w;
            if (!reply.isError()) {
                if (m_count > 0)
                    m_cookie = reply.value();
                else // released meanwhile
                    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                        kService, kPath, kService, "UnInhibit") << reply.value());
            }
            w->deleteLater();
        });
    }
    emit countChanged();
}

void WakeLock::release()
{
    if (m_count == 0)
        return;
    if (--m_count == 0 && m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
        call << m_cookie;
        QDBusConnection::sessionBus().asyncCall(call);
        m_cookie = 0;
    }
    emit countChanged();
}
