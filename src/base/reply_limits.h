#pragma once
#include "base/settings.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

// The limits of one kind of read from the network, in milliseconds and bytes.
struct ReadLimits
{
    int connectMs; // establishing each connection (TCP and TLS), until the request is sent
    int headMs;    // from sending the request to the final response head, redirects included
    int idleMs;    // the longest wait for the next bytes of the body
    int totalMs;   // the whole read, from the start
    qint64 maxBytes;

    // The times multiplied by the readLimitScale setting (tests shorten them).
    ReadLimits scaled() const
    {
        const double k = Settings::readLimitScale();
        const auto scale = [k](int ms) { return int(std::clamp(std::lround(ms * k), 1L, long(INT_MAX))); };
        return {scale(connectMs), scale(headMs), scale(idleMs), scale(totalMs), maxBytes};
    }
};

// Watches a reply against its ReadLimits and aborts it at the first one
// passed. Every byte of the body restarts the idle clock; the total clock
// runs from construction. The size counts the body's bytes as they arrive,
// whoever reads them. Not thread-safe: lives on the reply's thread. A child
// of the reply when given one as parent (for readers that do not await).
class ReplyLimits : public QObject
{
public:
    enum class Breach { None, Connect, Head, Idle, Total, Size };

    ReplyLimits(QNetworkReply *reply, const ReadLimits &limits, QObject *parent = nullptr)
        : QObject(parent),
          m_reply(reply),
          m_limits(limits.scaled())
    {
        const auto arm = [this](QTimer &t, int ms, Breach breach) {
            t.setSingleShot(true);
            t.setTimerType(Qt::PreciseTimer);
            t.setInterval(ms);
            connect(&t, &QTimer::timeout, this, [this, breach] { expire(breach); });
        };
        arm(m_connect, m_limits.connectMs, Breach::Connect);
        arm(m_head, m_limits.headMs, Breach::Head);
        arm(m_idle, m_limits.idleMs, Breach::Idle);
        arm(m_total, m_limits.totalMs, Breach::Total);
        m_total.start();
        m_connect.start(); // covers the wait for a connection before the socket reports
        connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
            if (!m_headSeen)
                m_connect.start();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_connect.stop();
            if (!m_head.isActive() && !m_headSeen)
                m_head.start(); // a redirect keeps the first request's clock
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool redirect = status >= 300 && status < 400 && m_reply->hasRawHeader("location");
            if (!redirect)
                bodyMoved();
        });
        connect(reply, &QNetworkReply::readyRead, this, &ReplyLimits::bodyMoved);
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > m_limits.maxBytes)
                expire(Breach::Size);
            else
                bodyMoved();
        });
        connect(reply, &QNetworkReply::finished, this, &ReplyLimits::stopAll);
        // A reply deleted with its network manager (the program closing while
        // a read is awaited) leaves no clock running to abort it later.
        connect(reply, &QObject::destroyed, this, &ReplyLimits::stopAll);
    }

    Breach breach() const { return m_breach; }
    bool expired() const { return m_breach != Breach::None; }
    const ReadLimits &limits() const { return m_limits; }

    // For the log and error texts: "no data for 15 s", "larger than 8 MB", ...
    QString describe() const
    {
        const auto seconds = [](int ms) { return QString::number(ms / 1000.0, 'g', 3); };
        switch (m_breach) {
        case Breach::None: return {};
        case Breach::Connect:
        case Breach::Head: return QStringLiteral("time-out");
        case Breach::Idle: return QStringLiteral("no data for %1 s").arg(seconds(m_limits.idleMs));
        case Breach::Total: return QStringLiteral("not done within %1 s").arg(seconds(m_limits.totalMs));
        case Breach::Size: return QStringLiteral("larger than %1 MB").arg(m_limits.maxBytes >> 20);
        }
        return {};
    }

private:
    void bodyMoved()
    {
        if (m_breach != Breach::None || !m_reply || m_reply->isFinished())
            return;
        m_headSeen = true;
        m_connect.stop();
        m_head.stop();
        m_idle.start();
    }
    void stopAll()
    {
        for (QTimer *t : {&m_connect, &m_head, &m_idle, &m_total})
            t->stop();
    }
    void expire(Breach breach)
    {
        if (m_breach != Breach::None)
            return;
        m_breach = breach;
        stopAll();
        if (!m_reply)
            return;
        // Queued: the abort finishes the reply, which may end the awaiting
        // coroutine and with it this object, whose signal is still emitting.
        QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QPointer<QNetworkReply> m_reply;
    const ReadLimits m_limits;
    QTimer m_connect, m_head, m_idle, m_total;
    Breach m_breach = Breach::None;
    bool m_headSeen = false;
};
