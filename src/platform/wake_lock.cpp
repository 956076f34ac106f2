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
    ++m_count;
    sync();
    emit countChanged();
}

void WakeLock::release()
{
    if (m_count == 0)
        return;
    --m_count;
    sync();
    emit countChanged();
}

void WakeLock::sync()
{
    if (m_pending)
        return; // the answer calls sync() again
    const bool wanted = m_count > 0;
    if (wanted && !m_held) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
        call << QStringLiteral("Telvanto") << QStringLiteral("Playing a channel");
        m_pending = true;
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<uint> reply = *w;
            m_pending = false;
            if (!reply.isError()) { // a failure is ignored: no lock this time
                m_held = true;
                m_cookie = reply.value();
                sync(); // released meanwhile?
            }
            w->deleteLater();
        });
    } else if (!wanted && m_held) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
        call << m_cookie;
        QDBusConnection::sessionBus().asyncCall(call);
        m_held = false;
        m_cookie = 0;
    }
}
