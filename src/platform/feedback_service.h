#pragma once
#include <QNetworkAccessManager>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

// Sends the user's feedback to the hosted feedback service: JSON posted to
// feedbackEndpoint, identified by feedbackProjectId, authenticated by
// feedbackSecret in a request header (never in the address, never logged).
class FeedbackService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString state READ state NOTIFY stateChanged FINAL) // idle, sending, sent, failed
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged FINAL)
public:
    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit FeedbackService(QObject *parent);
    static FeedbackService *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void send(const QString &message, const QString &email);
    Q_INVOKABLE void reset();
    QCoro::Task<bool> post(QString message, QString email);

    QString state() const { return m_state; }
    QString errorText() const { return m_errorText; }

signals:
    void stateChanged();

private:
    void setState(const QString &state, const QString &error = {});
    QNetworkAccessManager m_network;
    QString m_state = QStringLiteral("idle");
    QString m_errorText;
};
