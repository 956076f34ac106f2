#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Keeps the display awake while at least one video view asks for it. On
// Linux through the session bus's org.freedesktop.ScreenSaver, or where that
// refuses (GNOME has no Inhibit there, a sandbox no access) the desktop
// portal's Inhibit; failures are ignored.
class WakeLock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit WakeLock(QObject *parent) : QObject(parent) {}
    static WakeLock *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE void acquire();
    Q_INVOKABLE void release();
    int count() const { return m_count; }

signals:
    void countChanged();

private:
    // Brings the display lock in line with the count, one request at a time,
    // so that quick play/stop changes (zapping) never leave a lock behind.
    void sync();
    void inhibit(bool throughPortal);

    int m_count = 0;
    bool m_held = false;    // the screen saver gave us m_cookie, or the portal m_portalRequest
    bool m_pending = false; // an Inhibit call is on its way
    uint m_cookie = 0;
    QString m_portalRequest; // the portal's request object, closed to end the inhibition
};
