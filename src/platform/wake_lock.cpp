/*
 * Turns a count of users into one idle inhibition held over the session bus. acquire() and
 * release() change the count and call sync(), which compares it with what is held and starts or
 * ends the inhibition. inhibit() sends its request without blocking; the answer arrives through
 * the event loop, which stores what is needed to end the inhibition and calls sync() again.
 */
#include "wake_lock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QJSEngine>

static const char *kService = "org.freedesktop.ScreenSaver";
static const char *kPath = "/org/freedesktop/ScreenSaver";
static const char *kPortalService = "org.freedesktop.portal.Desktop";
static const char *kPortalPath = "/org/freedesktop/portal/desktop";
static const char *kPortalInhibit = "org.freedesktop.portal.Inhibit";
static const char *kPortalRequest = "org.freedesktop.portal.Request";
static constexpr uint kInhibitIdle = 8; // the portal's flag for "the session goes idle"

WakeLock *WakeLock::create(QQmlEngine *, QJSEngine *)
{
    static WakeLock *lock = new WakeLock(nullptr);
    // Without this the QML engine could delete the object, and the static pointer would dangle.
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
    // A count of -1 would make the next acquire() reach only 0 and request nothing.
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
        inhibit(false);
    } else if (!wanted && m_held) {
        // An empty path means the screen saver granted the lock, so its cookie ends it.
        if (m_portalRequest.isEmpty()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
            call << m_cookie;
            QDBusConnection::sessionBus().asyncCall(call);
        } else {
            QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(kPortalService, m_portalRequest, kPortalRequest, "Close"));
        }
        m_held = false;
        m_cookie = 0;
        // A path left here would send the next screen saver lock down the portal branch.
        m_portalRequest.clear();
    }
}

void WakeLock::inhibit(bool throughPortal)
{
    QDBusMessage call;
    if (throughPortal) {
        call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInhibit, "Inhibit");
        call << QString() << kInhibitIdle
             << QVariantMap{{QStringLiteral("reason"), QStringLiteral("Playing a channel")}};
    } else {
        call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
        call << QStringLiteral("Telvanto") << QStringLiteral("Playing a channel");
    }
    m_pending = true;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, throughPortal](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Cleared first, as sync() does nothing while it is set.
        m_pending = false;
        const QDBusMessage reply = w->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            if (!throughPortal && m_count > 0)
                inhibit(true);
            // m_held stays false, so the next acquire() that leads to sync() tries again.
            return; // a failure is ignored: no lock this time
        }
        if (throughPortal) {
            m_portalRequest = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
            if (m_portalRequest.isEmpty())
                return;
        } else {
            m_cookie = reply.arguments().constFirst().toUInt();
        }
        m_held = true;
        // With acquire() then release() before the answer, the count is 0 here and the new lock is
        // ended at once.
        sync(); // released meanwhile?
    });
}
