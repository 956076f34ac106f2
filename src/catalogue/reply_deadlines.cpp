#include "reply_deadlines.h"

#include <QNetworkRequest>

ReplyDeadlines::ReplyDeadlines(QNetworkReply *reply, int limitMs) : m_reply(reply)
{
    for (QTimer *t : {&m_connect, &m_head}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(limitMs);
        connect(t, &QTimer::timeout, this, &ReplyDeadlines::expire);
    }
    m_connect.start(); // covers the wait for a connection before the socket reports
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] { m_connect.start(); });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        m_connect.stop();
        if (!m_head.isActive())
            m_head.start(); // a redirect keeps the first request's clock
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool redirect = status >= 300 && status < 400 && m_reply->hasRawHeader("location");
        if (!redirect)
            headArrived();
    });
    connect(reply, &QNetworkReply::readyRead, this, &ReplyDeadlines::headArrived);
    connect(reply, &QNetworkReply::finished, this, &ReplyDeadlines::headArrived);
}

void ReplyDeadlines::headArrived()
{
    m_connect.stop();
    m_head.stop();
}

void ReplyDeadlines::expire()
{
    m_expired = true;
    headArrived();
    // Queued: the abort finishes the reply, which ends the awaiting coroutine
    // and with it this object, whose timer is still emitting here.
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
}
