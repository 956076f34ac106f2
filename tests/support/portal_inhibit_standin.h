#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QVariantMap>

// The desktop portal's org.freedesktop.portal.Inhibit on the private session
// bus, as xdg-desktop-portal answers it: each Inhibit exports a request
// object, and closing that object (org.freedesktop.portal.Request.Close)
// ends the inhibition. Answers can be held back, as with the screen saver's.
class PortalInhibitStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    explicit PortalInhibitStandIn(QObject *parent = nullptr);
    ~PortalInhibitStandIn() override;
    bool isRegistered() const { return m_registered; }
    // Inhibitions given and not closed.
    int active() const { return int(m_active.size()); }
    uint lastFlags() const { return m_lastFlags; }
    QString lastReason() const { return m_lastReason; }
    void setAnswerDelayMs(int ms) { m_delayMs = ms; }
    void close(const QString &path); // by the request object

public slots:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QSet<QString> m_active;
    int m_next = 1;
    int m_delayMs = 0;
    uint m_lastFlags = 0;
    QString m_lastReason;
};
