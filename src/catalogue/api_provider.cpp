/*
 * Downloads a playlist and turns its bytes into items. fetchPlaylist() collects the body while it
 * is suspended on the reply, then judges the outcome in order: deadline, HTTP status, network
 * error, content. parseBody() has decodePlaylistBody() make text of the bytes and gives that to
 * parseM3u() with the provider's string pool. A failed step leaves its reason in the result's
 * error text.
 */
#include "api_provider.h"

#include "catalogue/reply_deadlines.h"
#include "platform/content_type.h"
#include "platform/memory_release.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>

std::optional<QString> decodePlaylistBody(const QByteArray &body, const QByteArray &contentType,
                                          QString *error)
{
    const QByteArray charset = charsetParameter(contentType);
    QStringDecoder decoder(QStringConverter::Utf8);
    if (!charset.isEmpty()) {
        QStringDecoder named(charset.constData());
        // A character set Qt does not know leaves the UTF-8 decoder in place instead of failing
        // the body.
        if (named.isValid())
            decoder = std::move(named);
    }
    QString text = decoder.decode(body);
    // Malformed bytes do not stop the decoding, so this flag, valid only once the text has been
    // produced, is what reveals them.
    if (decoder.hasError()) {
        *error = QString::fromUtf8("the body is not valid in its character set");
        return std::nullopt;
    }
    if (contentType.toLower().contains("application/json")) {
        // With exceptions off, a parse failure gives a discarded value and the text stays as
        // decoded, so a plain playlist labelled as JSON still passes. A JSON string is unwrapped,
        // while valid JSON of another kind, such as {}, is refused.
        const auto value = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!value.is_discarded()) {
            if (!value.is_string()) {
                *error = QString::fromUtf8("the JSON body is not text");
                return std::nullopt;
            }
            text = QString::fromStdString(value.get<std::string>());
        }
    }
    // Tested after the unwrapping, so a JSON string with nothing in it counts as empty too.
    if (text.isEmpty()) {
        *error = QString::fromUtf8("empty body");
        return std::nullopt;
    }
    return text;
}

ApiProvider::ApiProvider(QObject *parent) : QObject(parent)
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    // fetchPlaylist() holds each reply in a unique_ptr; automatic deletion by the manager would
    // free it a second time.
    m_network.setAutoDeleteReplies(false);
}

QCoro::Task<PlaylistResult> ApiProvider::fetchPlaylist(QString url)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    // The answer is collected here as it arrives. Left to itself the reply
    // would hold all of it in buffers made by the network thread, whose
    // allocator arena then keeps that much memory for the rest of the run.
    reply->setReadBufferSize(kReadBufferSize);
    QByteArray body;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, r = reply.get()] {
        if (body.isEmpty()) {
            // The announced length only sizes the buffer. A missing header reads as 0 and reserves
            // nothing, as does a length above kLargestReservation; the body then grows as data
            // arrives.
            const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= kLargestReservation)
                body.reserve(announced);
        }
        body += r->readAll();
    });
    ReplyDeadlines deadlines(reply.get(), kTimeoutMs);
    co_await reply.get();

    PlaylistResult result;
    // Asked before status and error, so a passed deadline is reported as "time-out" whatever state
    // the reply is in.
    if (deadlines.expired()) {
        result.error = QString::fromUtf8("time-out");
        co_return result;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means that no HTTP status arrived; it is left to the next test, where errorString()
    // can name the cause.
    if (status != 0 && (status < 200 || status > 299)) {
        result.error = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return result;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        result.error = reply->errorString();
        co_return result;
    }
    // Takes what the reply still buffers after the last readyRead.
    body += reply->readAll();
    result.items = parseBody(std::move(body), reply->rawHeader("content-type"), &m_pool, &result.error);
    returnFreedMemory(); // the answer and its text are gone; a playlist is megabytes of them
    co_return result;
}

std::optional<PlaylistItems> ApiProvider::parseBody(QByteArray body, const QByteArray &contentType, StringPool *pool,
                                                    QString *error)
{
    const auto text = decodePlaylistBody(body, contentType, error);
    // The caller moved its array in, so this drops the raw bytes before parsing and they do not
    // sit in memory beside the items being built.
    body = QByteArray();
    if (!text)
        return std::nullopt;
    return parseM3u(*text, pool, error);
}
