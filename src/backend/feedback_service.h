#pragma once
#include "base/reply_limits.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QCoro/QCoroTask>

// Sends the user's feedback to the hosted feedback service: JSON posted to
// feedbackEndpoint, identified by feedbackProjectId, authenticated by
// feedbackSecret in a request header (never in the address, never logged).
class FeedbackService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged FINAL)
public:
    enum State { Idle, Sending, Sent, Failed };
    Q_ENUM(State)

    // 15 s to connect, for the answer's head and between its bytes, 30 s in
    // all; the answer is a short status, 1 MB is far more than it needs.
    static constexpr ReadLimits kLimits{15'000, 15'000, 15'000, 30'000, 1 << 20};

    explicit FeedbackService(QObject *parent);

    Q_INVOKABLE void send(const QString &message, const QString &email);
    Q_INVOKABLE void reset();
    QCoro::Task<bool> post(QString message, QString email);

    State state() const { return m_state; }
    QString errorText() const { return m_errorText; }

signals:
    void stateChanged();

private:
    void setState(State state, const QString &error = {});
    QNetworkAccessManager m_network;
    State m_state = Idle;
    QString m_errorText;
};
