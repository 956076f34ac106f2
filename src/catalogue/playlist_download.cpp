/*
 * Downloads playlists, parses them and keeps copies of the last good ones, in coroutines on the
 * object's own thread. start and startRefresh launch a task that nobody awaits: receive collects
 * the body under size and time limits, parseBody inflates, decodes and parses it, and the result
 * leaves through m_deliver with its id. A refresh makes its request conditional on the kept copy
 * and stores a new body only after delivering the list. The network manager and the store of
 * copies are made on first use and then shared by all the downloads.
 */
#include "playlist_download.h"

#include "base/memory_release.h"
#include "base/reply_limits.h"
#include "base/reply_ptr.h"
#include "catalogue/cut_reply.h"
#include "playlist/playlist_body.h"

#include "catalogue/inflating_reader.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSet>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

bool inflateIfCompressed(QByteArray *body, QString *error)
{
    // Gzip data opens with these two bytes. In valid UTF-8 the second cannot follow the first, so
    // no such text is mistaken for it.
    if (!body->startsWith("\x1f\x8b"))
        return true;
    QBuffer compressed(body);
    compressed.open(QIODevice::ReadOnly);
    InflatingReader reader(&compressed);
    QByteArray plain;
    // An empty chunk ends the loop both at the end of the data and on a fault; reader.failed()
    // tells them apart afterwards. Until then *body is untouched, so a failure leaves the
    // compressed bytes in place.
    for (QByteArray chunk = reader.next(); !chunk.isEmpty(); chunk = reader.next()) {
        // Tested before appending, because a small compressed body can inflate to far more than
        // the limit.
        if (plain.size() + chunk.size() > PlaylistDownloader::kLargestBody) {
            *error = QString::fromUtf8("the playlist is larger than %1 MB").arg(PlaylistDownloader::kLargestBody >> 20);
            return false;
        }
        plain += chunk;
    }
    // The buffer reads *body in place, so it is closed before *body is replaced.
    compressed.close();
    if (reader.failed()) {
        *error = reader.error();
        return false;
    }
    *body = std::move(plain);
    return true;
}

PlaylistDownloader::PlaylistDownloader(Delivery deliver, Progress progress)
    : m_deliver(std::move(deliver)),
      m_progress(std::move(progress))
{}

PlaylistDownloader::~PlaylistDownloader()
{
    // Each abort resumes its download inside the call; it ends there and is
    // delivered while this object and its pool still exist.
    if (m_network)
        for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
            reply->abort();
}

void PlaylistDownloader::ensureNetwork()
{
    if (m_network)
        return;
    m_network = new QNetworkAccessManager(this);
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Each reply is held by the ReplyPtr in receive; if the manager deleted finished replies as
    // well, that pointer would dangle.
    m_network->setAutoDeleteReplies(false);
}

ListCopies &PlaylistDownloader::copies()
{
    if (!m_copies)
        m_copies.emplace(ListCopies::defaultFolder());
    return *m_copies;
}

// Takes the place of any store in use. Downloads call copies() anew for each access, so one
// already running goes on with the new folder.
void PlaylistDownloader::setCopyFolder(const QString &folder) { m_copies.emplace(folder); }

// Addresses are compared as QUrl values, since playlistRequest parsed the string the same way; the
// raw text could differ from what the request gives back.
void PlaylistDownloader::cancel(const QString &url)
{
    if (!m_network)
        return;
    // The request keeps the address asked for, whatever redirects followed.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        if (reply->request().url() == QUrl(url) && reply->isRunning())
            reply->abort();
}

void PlaylistDownloader::start(quint64 id, const QString &url, const QString &userAgent)
{
    ensureNetwork();
    download(id, url, userAgent); // not awaited: it delivers its result itself
}

void PlaylistDownloader::startRefresh(quint64 id, const QString &url, const QString &key, const QString &userAgent)
{
    ensureNetwork();
    refreshDownload(id, url, key, userAgent); // not awaited: it delivers its result itself
}

// The strings are taken by value: start does not wait for the task, so references could dangle
// once it suspends at the co_await.
QCoro::Task<> PlaylistDownloader::download(quint64 id, QString url, QString userAgent)
{
    ListRefresh delivered;
    delivered.playlist = co_await fetch(url, userAgent);
    delivered.outcome = delivered.playlist.ok() ? ListRefresh::Outcome::Replaced : ListRefresh::Outcome::Failed;
    m_deliver(id, std::move(delivered));
}

QCoro::Task<> PlaylistDownloader::refreshDownload(quint64 id, QString url, QString key, QString userAgent)
{
    // Lives in this coroutine's frame, which outlasts the awaited refresh that writes to it. It is
    // filled only when the outcome is Replaced.
    Answer kept;
    ListRefresh result = co_await refresh(url, key, userAgent, &kept);
    // Outcome and time are read now because the delivery below moves `result` away.
    const bool replaced = result.outcome == ListRefresh::Outcome::Replaced;
    const QDateTime at = result.copyTime;
    m_deliver(id, std::move(result));
    // Written once the list is on its way: compressing takes a while.
    if (replaced)
        copies().store(key, kept.body, kept.contentType, kept.validators, at);
    // Drops the body before memory is handed back; otherwise it would stay allocated until the
    // coroutine ends.
    kept = Answer();
    returnFreedMemory();
}

void PlaylistDownloader::readCopy(quint64 id, const QString &key)
{
    ListRefresh result;
    if (std::optional<ListCopy> copy = copies().read(key)) {
        // The exchange gives parseBody the bytes themselves rather than a second reference, so
        // that clearing its parameter really frees them.
        result.playlist.items = parseBody(std::exchange(copy->body, {}), copy->info.contentType, &m_pool,
                                          &result.playlist.error, &result.playlist.headers, &result.playlist.guide);
        if (result.playlist.ok()) {
            result.outcome = ListRefresh::Outcome::Current;
            result.copyTime = copy->info.fetchedAt;
        } else {
            copies().remove(key); // kept as it read once: another parser's rules
        }
        returnFreedMemory();
    } else {
        result.playlist.error = QStringLiteral("no copy is kept");
    }
    m_deliver(id, std::move(result));
}

QNetworkRequest PlaylistDownloader::playlistRequest(const QString &url, const QString &userAgent)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("content-type", "application/json; charset=utf-8");
    if (!userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    // A redirect from https to http fails the request, while one from http to https is followed,
    // within the count set below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}

QCoro::Task<PlaylistResult> PlaylistDownloader::fetch(QString url, QString userAgent)
{
    Answer answer = co_await receive(playlistRequest(url, userAgent));
    PlaylistResult result;
    result.httpStatus = answer.status;
    if (!answer.complete) {
        result.error = std::move(answer.error);
        co_return result;
    }
    result.items = parseBody(std::exchange(answer.body, {}), answer.contentType, &m_pool, &result.error,
                             &result.headers, &result.guide);
    returnFreedMemory(); // the answer and its text are gone; a playlist is megabytes of them
    co_return result;
}

// Ends in one of four outcomes: a 304 with a copy is Current, a body that reads is Replaced and
// moves the answer to `kept`, and anything else is Offline with a copy or Failed without one. For
// example, a status of 500 while a copy exists gives Offline with the copy's own time.
QCoro::Task<ListRefresh> PlaylistDownloader::refresh(QString url, QString key, QString userAgent, Answer *kept)
{
    const std::optional<ListCopyInfo> copy = copies().info(key);
    QNetworkRequest request = playlistRequest(url, userAgent);
    // With neither validator kept the request is unconditional, and the server answers with the
    // whole list.
    if (copy && !copy->validators.etag.isEmpty())
        request.setRawHeader("If-None-Match", copy->validators.etag);
    if (copy && !copy->validators.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", copy->validators.lastModified);
    Answer answer = co_await receive(request);
    const QDateTime now = QDateTime::currentDateTimeUtc();

    ListRefresh result;
    result.playlist.httpStatus = answer.status;
    // Tested before `complete`, as receive counts only 200 to 299 as complete. No items are set
    // here, so playlist.ok() is false although the refresh succeeded: callers must go by the
    // outcome.
    if (copy && answer.status == 304) {
        result.outcome = ListRefresh::Outcome::Current;
        // If the new time cannot be recorded, the time already kept is reported, so the caller
        // sees what the copy itself says.
        result.copyTime = copies().confirm(key, now) ? now : copy->fetchedAt;
        co_return result;
    }
    if (answer.complete) {
        // The body is shared here, not moved out as in fetch, because refreshDownload stores it
        // afterwards. What gets stored are the bytes as received, possibly still gzip; readCopy
        // inflates them again.
        result.playlist.items = parseBody(answer.body, answer.contentType, &m_pool, &result.playlist.error,
                                          &result.playlist.headers, &result.playlist.guide);
        if (result.playlist.ok()) {
            result.outcome = ListRefresh::Outcome::Replaced;
            result.copyTime = now;
            *kept = std::move(answer);
            co_return result;
        }
    } else {
        result.playlist.error = std::move(answer.error);
    }
    // A body that does not read never replaces a copy that did.
    result.outcome = copy ? ListRefresh::Outcome::Offline : ListRefresh::Outcome::Failed;
    if (copy)
        result.copyTime = copy->fetchedAt;
    co_return result;
}

QCoro::Task<PlaylistDownloader::Answer> PlaylistDownloader::receive(QNetworkRequest request)
{
    ReplyPtr reply(m_network->get(request));
    // The answer is collected here as it arrives. Left to itself the reply
    // would hold all of it in buffers made by the network thread, whose
    // allocator arena then keeps that much memory for the rest of the run.
    reply->setReadBufferSize(kReadBufferSize);
    // Both variables live in the coroutine's frame, so the handler below can write to them while
    // the function is suspended at co_await.
    QByteArray body;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, &tooLarge, r = reply.get()] {
        if (tooLarge)
            return;
        if (body.isEmpty()) {
            // A missing length reads as 0 and reserves nothing; one above the limit is ignored, so
            // that a header alone cannot claim the memory.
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
    if (m_progress) {
        // A few reports a second are enough for a bar; a report per read
        // would queue hundreds of calls for a large list.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [this, r = reply.get(), last = qint64(-1)](qint64 received, qint64 total) mutable {
                             // The starting value of -1 lets the first report through. After one
                             // at 300,000 bytes the next comes at 1,348,576 or later, except that
                             // the report where received equals total always passes, so a bar can
                             // reach its end.
                             if (last >= 0 && received - last < kProgressStep && received != total)
                                 return;
                             last = received;
                             // One test covers two cases: an unknown total is already -1, below
                             // any count, and a total that the received bytes have passed is of no
                             // use for a bar.
                             m_progress(r->request().url().toString(), received, received > total ? -1 : total);
                         });
    }
    ReplyLimits limits(reply.get(), kLimits);
    co_await reply.get();

    Answer answer;
    // The limits are examined before the reply's own error: stopping a download also leaves an
    // error in the reply, which would hide the real reason.
    if (tooLarge || limits.breach() == ReplyLimits::Breach::Size) {
        answer.error = QString::fromUtf8("the playlist is larger than %1 MB").arg(kLargestBody >> 20);
        co_return answer;
    }
    if (limits.expired()) {
        answer.error = limits.describe();
        co_return answer;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.status = status;
    // Status 0 means that no HTTP answer came. It is let through to the next test, where
    // errorString explains the failure; there is no reason phrase to report.
    if (status != 0 && (status < 200 || status > 299)) {
        answer.error = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return answer;
    }
    if (reply->error() != QNetworkReply::NoError || status == 0) {
        answer.error = reply->errorString();
        co_return answer;
    }
    // Takes the bytes left since the last readyRead. They have not passed the handler's size test,
    // hence the second one below.
    body += reply->readAll();
    if (endedShort(*reply, request.url(), body.size())) {
        answer.error = QString::fromUtf8("cut short after %1 bytes").arg(body.size());
        co_return answer;
    }
    if (body.size() > kLargestBody) {
        answer.error = QString::fromUtf8("the playlist is larger than %1 MB").arg(kLargestBody >> 20);
        co_return answer;
    }
    answer.body = std::move(body);
    answer.contentType = reply->rawHeader("content-type");
    answer.validators = {reply->rawHeader("ETag"), reply->rawHeader("Last-Modified")};
    answer.complete = true;
    co_return answer;
}

// Here `headers` and `guide` must not be null, though parseM3u allows it: both are reset through
// their pointers when parsing fails.
std::optional<PlaylistItems> PlaylistDownloader::parseBody(QByteArray body, const QByteArray &contentType,
                                                           StringPool *pool, QString *error, StreamHeadersList *headers,
                                                           GuideRefs *guide)
{
    // A playlist served as a .gz file arrives compressed whatever the
    // server says; the first two bytes tell.
    if (!inflateIfCompressed(&body, error))
        return std::nullopt;
    auto items = parsePlaylistBody(body, contentType, pool, error, headers, guide);
    body = QByteArray();
    if (!items) { // no partial result
        headers->clear();
        *guide = GuideRefs();
    }
    return items;
}

// Completes the entries that name no user agent and adds one for each address without an entry.
// With items at A, B and B and an entry for A, A's entry is filled in if it lacks an agent and B
// gets a single new one, because its link joins `named` at once.
void PlaylistResult::giveStreamsUserAgent(const QString &userAgent)
{
    if (userAgent.isEmpty() || !items)
        return;
    QSet<QString> named;
    for (StreamHeadersEntry &entry : headers) {
        named.insert(entry.link);
        if (entry.headers.userAgent.isEmpty())
            entry.headers.userAgent = userAgent;
    }
    for (const PlaylistItemPtr &item : *items)
        if (!named.contains(item->link())) {
            named.insert(item->link());
            headers << StreamHeadersEntry{item->link(), StreamHeaders{userAgent, QString()}};
        }
}
