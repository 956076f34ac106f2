/*
 * Answers Inhibit calls on the session bus through a named connection of its own. Each call
 * exports a Request object under a new path and adds that path to m_active. The client's Close on
 * that object leads back to close(), which takes the path out of the set and off the bus.
 */
#include "portal_inhibit_standin.h"

#include <QDBusMessage>
#include <QTimer>

static const char *kConnectionName = "portal-inhibit-standin";
static const char *kPath = "/org/freedesktop/portal/desktop";

namespace {
// One inhibition's request object: Close ends it.
class Request : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // Owned by the portal: close() only unregisters the object, which is still running its Close()
    // slot then.
    Request(PortalInhibitStandIn *portal, QString path) : QObject(portal), m_portal(portal), m_path(std::move(path)) {}

public slots:
    void Close() { m_portal->close(m_path); }

private:
    PortalInhibitStandIn *m_portal;
    QString m_path;
};
} // namespace

PortalInhibitStandIn::PortalInhibitStandIn(QObject *parent)
    : QObject(parent),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    // Each step needs the one before. Only slots are exported, so close() can't be called over the
    // bus.
    m_registered = m_connection.isConnected() && m_connection.registerService("org.freedesktop.portal.Desktop") &&
                   m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
}

PortalInhibitStandIn::~PortalInhibitStandIn()
{
    for (const QString &path : std::as_const(m_active))
        m_connection.unregisterObject(path);
    m_connection.unregisterObject(kPath);
    m_connection.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus(kConnectionName);
}

QDBusObjectPath PortalInhibitStandIn::Inhibit(const QString &, uint flags, const QVariantMap &options)
{
    m_lastFlags = flags;
    m_lastReason = options.value(QStringLiteral("reason")).toString();
    // The portal names the request after the caller's unique name.
    QString sender = message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Caller ":1.42" making the first call gets a path ending in "/request/1_42/t1".
    const QString path = QStringLiteral("%1/request/%2/t%3").arg(kPath, sender).arg(m_next++);
    m_connection.registerObject(path, new Request(this, path), QDBusConnection::ExportAllSlots);
    m_active.insert(path);
    if (m_delayMs > 0) {
        setDelayedReply(true);
        // The reply is built now because message() is valid only during the call. The inhibition
        // already counts as active while the answer waits.
        QTimer::singleShot(m_delayMs, this,
                           [this, reply = message().createReply(QVariant::fromValue(QDBusObjectPath(path)))] {
                               m_connection.send(reply);
                           });
    }
    return QDBusObjectPath(path);
}

void PortalInhibitStandIn::close(const QString &path)
{
    m_active.remove(path);
    m_connection.unregisterObject(path);
}

#include "portal_inhibit_standin.moc"
