#include "screen_saver_standin.h"

#include <QTimer>

static const char *kConnectionName = "screen-saver-standin";

ScreenSaverStandIn::ScreenSaverStandIn(QObject *parent)
    : QObject(parent),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName))
{
    m_registered = m_connection.isConnected() && m_connection.registerService("org.freedesktop.ScreenSaver") &&
                   m_connection.registerObject("/org/freedesktop/ScreenSaver", this, QDBusConnection::ExportAllSlots);
}

ScreenSaverStandIn::~ScreenSaverStandIn()
{
    m_connection.unregisterObject("/org/freedesktop/ScreenSaver");
    m_connection.unregisterService("org.freedesktop.ScreenSaver");
    QDBusConnection::disconnectFromBus(kConnectionName);
}

uint ScreenSaverStandIn::Inhibit(const QString &, const QString &)
{
    ++m_inhibitCalls;
    if (m_withoutInhibit) {
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method 'Inhibit'"));
        return 0;
    }
    const uint cookie = m_nextCookie++;
    m_active.insert(cookie);
    if (m_delayMs > 0) {
        setDelayedReply(true);
        QTimer::singleShot(m_delayMs, this,
                           [this, reply = message().createReply(cookie)] { m_connection.send(reply); });
    }
    return cookie;
}

void ScreenSaverStandIn::UnInhibit(uint cookie) { m_active.remove(cookie); }
