#pragma once
#include <QNetworkReply>
#include <QObject>
#include <QTimer>

// Two separate limits on a reply: one on establishing each connection (TCP
// and TLS, until the request is sent), one on the wait from sending the
// request to the arrival of the final response head, redirects included.
// Reading the body has no limit. An expired limit aborts the reply.
class ReplyDeadlines : public QObject
{
    Q_OBJECT
public:
    ReplyDeadlines(QNetworkReply *reply, int limitMs);
    bool expired() const { return m_expired; }

private:
    void expire();
    void headArrived();

    QNetworkReply *m_reply;
    QTimer m_connect;
    QTimer m_head;
    bool m_expired = false;
};
