#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QSet>

// org.freedesktop.ScreenSaver's inhibition calls on the private session bus,
// as a desktop answers them: Inhibit gives a cookie, UnInhibit takes it back.
// Answers can be held back to let calls overlap as they do on a busy desktop.
class ScreenSaverStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit ScreenSaverStandIn(QObject *parent = nullptr);
    ~ScreenSaverStandIn() override;
    bool isRegistered() const { return m_registered; }
    // Inhibitions given and not taken back.
    int active() const { return int(m_active.size()); }
    int inhibitCalls() const { return m_inhibitCalls; }
    void setAnswerDelayMs(int ms) { m_delayMs = ms; }
    // Answers Inhibit with "no such method", as GNOME's screen saver does.
    void setWithoutInhibit(bool without) { m_withoutInhibit = without; }
    // Waits until every Inhibit has been answered and the program's
    // connection (the process's session bus) has nothing more on its way
    // here: what it sent on hearing each answer has arrived. False on time-out.
    bool settle(int timeoutMs = 10000);

public slots:
    uint Inhibit(const QString &application, const QString &reason);
    void UnInhibit(uint cookie);
    void Flush() {} // answered in turn after every call sent before it

private:
    bool flushFromTheProgramsConnection(int timeoutMs);

    QDBusConnection m_connection;
    bool m_registered = false;
    QSet<uint> m_active;
    uint m_nextCookie = 1;
    int m_inhibitCalls = 0;
    int m_answered = 0;
    int m_delayMs = 0;
    bool m_withoutInhibit = false;
};
