#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

// Keeps secrets (an account's password) in the desktop's secret store: the
// Secret Service on Linux, the Keychain on macOS. Never in a file of ours:
// with no secret store a secret lasts for this session only, and
// sessionOnly() says so, for the window to tell the user.
class SecretStore : public QObject
{
    Q_OBJECT
public:
    explicit SecretStore(QString service, QObject *parent = nullptr);

    // True when the desktop keeps it; false when it lasts for the session only.
    QCoro::Task<bool> write(QString key, QString secret);
    // The desktop's copy, or this session's; nothing when neither has one.
    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<> remove(QString key);

    bool sessionOnly() const { return m_sessionOnly; }

signals:
    void sessionOnlyChanged();

private:
    void setSessionOnly(bool only);

    QString m_service;
    QHash<QString, QString> m_session; // this session's secrets, in memory only
    bool m_sessionOnly = false;
};
