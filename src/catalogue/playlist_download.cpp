#include "playlist_download.h"

#include "base/memory_release.h"
#include "base/reply_limits.h"
#include "base/reply_ptr.h"
#include "catalogue/cut_reply.h"
#include "playlist/playlist_body.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

PlaylistDownloader::PlaylistDownloader(Delivery deliver) : m_deliver(std::move(deliver)) {}

PlaylistDownloader::~PlaylistDownloader()
{
    // Each abort resumes its download inside the call; it ends there and is
    // delivered while this object and its pool still exist.
    if (m_network)
        for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
            reply->abort();
}

void PlaylistDownloader::start(quint64 id, const QString &url)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setProxy(QNetworkProxy::NoProxy);
        m_network->setAutoDeleteReplies(false);
    }
    download(id, url); // not awaited: it delivers its result itself
}

QCoro::Task<> PlaylistDownloader::download(quint64 id, QString url) { m_deliver(id, co_await fetch(url)); }

QCoro::Task<PlaylistResult> PlaylistDownloader::fetch(QString url)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    ReplyPtr reply(m_network->get(request));
    // The answer is collected here as it arrives. Left to itself the reply
    // would hold all of it in buffers made by the network thread, whose
    // allocator arena then keeps that much memory for the rest of the run.
    reply->setReadBufferSize(kReadBufferSize);
    QByteArray body;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, &tooLarge, r = reply.get()] {
        if (tooLarge)
            return;
        if (body.isEmpty()) {
            const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= kLargestBody)
                body.reserve(announced);
        }
        if (body.size() + r->bytesAvailable() > kLargestBody) {
            // No real playlist comes near this; stop before memory runs out.
            // The abort is queued so that the coroutine, which resumes inside
            // it, does not end while this handler still runs.
            tooLarge = true;
            body = QByteArray();
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        body += r->readAll();
    });
    ReplyLimits limits(reply.get(), kLimits);
    co_await reply.get();

    PlaylistResult result;
    if (tooLarge || limits.breach() == ReplyLimits::Breach::Size) {
        result.error = QString::fromUtf8("the playlist is larger than %1 MB").arg(kLargestBody >> 20);
        co_return result;
    }
    if (limits.expired()) {
        result.error = limits.describe();
        co_return result;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.httpStatus = status;
    if (status != 0 && (status < 200 || status > 299)) {
        result.error = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return result;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    body += reply->readAll();
    if (endedShort(*reply, request.url(), body.size())) {
        result.error = QString::fromUtf8("cut short after %1 bytes").arg(body.size());
        co_return result;
    }
    if (body.size() > kLargestBody) {
        result.error = QString::fromUtf8("the playlist is larger than %1 MB").arg(kLargestBody >> 20);
        co_return result;
    }
    result.items = parseBody(std::move(body), reply->rawHeader("content-type"), &m_pool, &result.error, &result.headers,
                             &result.guide);
    returnFreedMemory(); // the answer and its text are gone; a playlist is megabytes of them
    co_return result;
}

std::optional<PlaylistItems> PlaylistDownloader::parseBody(QByteArray body, const QByteArray &contentType,
                                                           StringPool *pool, QString *error, StreamHeadersList *headers,
                                                           GuideRefs *guide)
{
    auto items = parsePlaylistBody(body, contentType, pool, error, headers, guide);
    body = QByteArray();
    if (!items) { // no partial result
        headers->clear();
        *guide = GuideRefs();
    }
    return items;
}
