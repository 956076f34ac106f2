#include "screen_saver_standin.h"

#include <QDBusPendingCallWatcher>
#include <QTest>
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
        QTimer::singleShot(m_delayMs, this, [this, reply = message().createReply(cookie)] {
            m_connection.send(reply);
            ++m_answered;
        });
    } else {
        ++m_answered;
    }
    return cookie;
}

bool ScreenSaverStandIn::flushFromTheProgramsConnection(int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                       "org.freedesktop.ScreenSaver", "Flush");
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call));
    return QTest::qWaitFor([&] { return watcher.isFinished(); }, timeoutMs) && !watcher.isError();
}

bool ScreenSaverStandIn::settle(int timeoutMs)
{
    // Answers reach the program in the order they were sent, and its calls
    // reach this object in the order it made them. The first round trip
    // comes back after the last answer has been heard; the second arrives
    // after whatever the program sent on hearing it.
    for (int rounds = 0; rounds < 20; ++rounds) {
        if (!QTest::qWaitFor([this] { return m_answered == m_inhibitCalls; }, timeoutMs))
            return false;
        const int calls = m_inhibitCalls;
        if (!flushFromTheProgramsConnection(timeoutMs) || !flushFromTheProgramsConnection(timeoutMs))
            return false;
        if (m_inhibitCalls == calls && m_answered == m_inhibitCalls)
            return true; // no new Inhibit came meanwhile
    }
    return false;
}

void ScreenSaverStandIn::UnInhibit(uint cookie) { m_active.remove(cookie); }
