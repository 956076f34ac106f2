#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Keeps the display awake while at least one video view asks for it. On
// Linux through the session bus's org.freedesktop.ScreenSaver; failures
// are ignored.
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
    int m_count = 0;
    uint m_cookie = 0;
};
