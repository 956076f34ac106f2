/*
 * Asks a provider panel's player_api.php for an account, its lists or one series, and turns the
 * answers into records. Requests run through get(), a coroutine that collects the body within a
 * size limit and yields a body, a status and an error text. The fetch methods pass a whole body to
 * a pool thread for parsing, then add the status, redact the error and log the outcome.
 * importAccount() puts these together: the account first, then three lists at once. A task starts
 * running when it is called, not when it is awaited, so requests made before the first co_await
 * overlap. The client may be destroyed while a caller waits, so what follows an await works on
 * locals, or checks the client first.
 */
#include "xtream_client.h"

#include "base/debug_log.h"
#include "base/memory_release.h"
#include "base/reply_ptr.h"
#include "catalogue/cut_reply.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <memory>

namespace {

// Qt stops taking data from the socket while this much lies unread, so an answer grows in get()'s
// own buffer, where it is counted, and not inside the reply.
constexpr qint64 kReadBufferSize = 256 * 1024;

QString categoriesAction(XtreamKind kind)
{
    switch (kind) {
    case XtreamKind::Live: return QStringLiteral("get_live_categories");
    case XtreamKind::Movie: return QStringLiteral("get_vod_categories");
    case XtreamKind::Series:
    case XtreamKind::Episode: break;
    }
    return QStringLiteral("get_series_categories");
}

QString listAction(XtreamKind kind)
{
    switch (kind) {
    case XtreamKind::Live: return QStringLiteral("get_live_streams");
    case XtreamKind::Movie: return QStringLiteral("get_vod_streams");
    case XtreamKind::Series:
    case XtreamKind::Episode: break;
    }
    return QStringLiteral("get_series");
}

QString seriesInfoAction() { return QStringLiteral("get_series_info"); }
QString seriesIdName() { return QStringLiteral("series_id"); }

// Only the server: the address of a request holds the password.
void log(const XtreamClient::Source &source, const QString &what)
{
    // Both texts go into one arg() call below: with chained calls a percent sign and digit in the
    // server's address could be taken for the next placeholder.
    const QString server = source.account.server.toString(QUrl::RemoveUserInfo);
    DebugLog::write(logCatalogue(), XtreamAddress::redacted(QStringLiteral("Xtream %1: %2").arg(server, what),
                                                            source.account.password));
}

// Our own words for a failed request: Qt's error texts quote the address.
QString networkFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("the server closed the connection");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("server not found");
    case QNetworkReply::TimeoutError: return QStringLiteral("time-out");
    case QNetworkReply::OperationCanceledError: return QStringLiteral("cancelled");
    case QNetworkReply::SslHandshakeFailedError: return QStringLiteral("the secure connection failed");
    case QNetworkReply::TooManyRedirectsError: return QStringLiteral("too many redirects");
    case QNetworkReply::InsecureRedirectError: return QStringLiteral("redirected from https to http");
    default: return QStringLiteral("network error %1").arg(int(error));
    }
}

QNetworkRequest apiRequest(const XtreamClient::Source &source, const QString &action,
                           const QList<QPair<QString, QString>> &extra)
{
    QList<QPair<QString, QString>> items;
    // Without an action the panel is asked about the account itself; that is how checkAccount()
    // uses it.
    if (!action.isEmpty())
        items << qMakePair(QStringLiteral("action"), action);
    items += extra;
    QNetworkRequest request(XtreamAddress::apiAddress(source.account, QLatin1String("player_api.php"), items));
    // A redirect from http to https is followed, one from https to http is refused and ends as
    // InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(XtreamClient::kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!source.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, source.userAgent);
    return request;
}

// The failure of a finished reply, or empty for a whole answer with a 2xx status.
QString failureOf(const QNetworkReply &reply, const ReplyLimits &limits, bool tooLarge, const QUrl &asked,
                  qint64 received, int status)
{
    // The limits come before the reply's own error: an aborted reply reports
    // OperationCanceledError, and "cancelled" would hide why it was aborted. The shift turns bytes
    // into whole megabytes: 8 << 20 reads as 8 MB.
    if (tooLarge || limits.breach() == ReplyLimits::Breach::Size)
        return QStringLiteral("the answer is larger than %1 MB").arg(limits.limits().maxBytes >> 20);
    if (limits.expired())
        return limits.describe();
    // Tested before reply.error(), because Qt reports HTTP failures there too: a 404 would read
    // "network error 203" instead of naming the status. The text is trimmed because the reason
    // phrase can be empty.
    if (status != 0 && (status < 200 || status > 299)) {
        const QString reason = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QStringLiteral("the server answered %1 %2").arg(status).arg(reason).trimmed();
    }
    // Status 0 means no HTTP answer came, which counts as a failure even when Qt names no error.
    if (reply.error() != QNetworkReply::NoError || status == 0)
        return networkFailure(reply.error());
    if (endedShort(reply, asked, received))
        return QStringLiteral("cut short after %1 bytes").arg(received);
    return {};
}

// Runs `work` on a thread of Qt's pool; its result comes back through the future.
template<typename T, typename Work> QFuture<T> inBackground(Work work)
{
    // Shared because QPromise can only be moved, while the pool's function object must be
    // copyable. For the same reason `work` itself has to be copyable.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

XtreamListResult failedList(QString error, int status)
{
    XtreamListResult result;
    result.error = std::move(error);
    result.httpStatus = status;
    return result;
}

QString closedError() { return QStringLiteral("the client was closed"); }

void logList(const XtreamClient::Source &source, const QString &action, const XtreamListResult &result,
             qint64 elapsedMs)
{
    if (result.ok())
        log(source, QStringLiteral("%1: %2 entries (%3 without an id) in %4 ms")
                        .arg(action)
                        .arg(result.list->items.size())
                        .arg(result.list->skipped)
                        .arg(elapsedMs));
    else
        log(source, QStringLiteral("%1 failed: %2").arg(action, result.error));
}

XtreamAccountInfo accountOf(const XtreamClient::Source &source, int status, const QByteArray &body,
                            const QString &error)
{
    XtreamAccountInfo info;
    // Unreachable is for a missing or broken answer: no status, or a 2xx whose body failed.
    // Another status is left to readAccount(), which then gets an empty body: "the server answered
    // 403" arrives there as 403 with no bytes.
    if (!error.isEmpty() && (status == 0 || (status >= 200 && status <= 299))) {
        info.state = XtreamAccountInfo::State::Unreachable;
        info.detail = error;
    } else {
        info = XtreamDocuments::readAccount(status, body);
    }
    info.detail = XtreamAddress::redacted(info.detail, source.account.password);
    info.message = XtreamAddress::redacted(info.message, source.account.password);
    log(source, info.usable() ? QStringLiteral("account active, formats %1").arg(info.allowedFormats.join(u','))
                              : QStringLiteral("account unusable: ") + info.whyUnusable());
    return info;
}

// Drops the answer's bytes, then gives the pages back: a list's answer is tens of megabytes.
void release(QByteArray &bytes)
{
    // Dropped first, as only freed memory can be given back. QByteArray shares its bytes, so they
    // are freed here only when this was the last reference.
    bytes = QByteArray();
    returnFreedMemory();
}

// A list and its categories, read on a thread of the pool. Without the
// categories the entries still play; they lose their group titles.
QFuture<XtreamListResult> readListInBackground(QByteArray body, QByteArray categoryBody, QString categoryError,
                                               XtreamKind kind, QString accountId)
{
    return inBackground<XtreamListResult>(
        [body = std::move(body), categoryBody = std::move(categoryBody), categoryError, kind, accountId]() mutable {
            QString error = categoryError;
            // No names can mean a failed download or an unreadable answer; `error` holds the
            // reason in both cases.
            const auto names =
                categoryError.isEmpty() ? XtreamDocuments::readCategories(categoryBody, &error) : std::nullopt;
            release(categoryBody);
            XtreamListResult read;
            read.list = XtreamDocuments::readList(body, kind, accountId, names.value_or(XtreamDocuments::Categories()),
                                                  nullptr, &read.error);
            release(body);
            // The note is set only beside a list that was read, so a failed list keeps its own
            // error. Callers must therefore test ok(), not whether `error` is empty.
            if (read.ok() && !names)
                read.error = QStringLiteral("no group titles: ") + error; // a note beside the list
            return read;
        });
}

QFuture<XtreamListResult> readSeriesInfoInBackground(QByteArray body, QString accountId)
{
    return inBackground<XtreamListResult>([body = std::move(body), accountId]() mutable {
        XtreamListResult read;
        read.list = XtreamDocuments::readSeriesInfo(body, accountId, &read.error);
        release(body);
        return read;
    });
}

} // namespace

XtreamClient::XtreamClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    // Set explicitly, since a manager without a proxy of its own follows the application's
    // default.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Each reply belongs to the ReplyPtr in get(), which still reads it after it has finished; the
    // manager must not delete it as well.
    m_network->setAutoDeleteReplies(false);
}

XtreamClient::~XtreamClient()
{
    // Set before the aborts because they run waiting coroutines inside this destructor:
    // importAccount() reads it before asking for lists, so that it starts no new request on a
    // client being torn down.
    m_closing = true;
    // Each abort resumes its request inside the call; it ends there as a failure.
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>())
        reply->abort();
}

QCoro::Task<XtreamClient::Answer> XtreamClient::get(Source source, QString action, QList<QPair<QString, QString>> extra,
                                                    ReadLimits limits)
{
    const QNetworkRequest request = apiRequest(source, action, extra);
    ReplyPtr reply(m_network->get(request));
    // Collected here as it arrives, within the size limit (see PlaylistDownloader::fetch).
    reply->setReadBufferSize(kReadBufferSize);
    QByteArray body;
    bool tooLarge = false;
    const qint64 largest = limits.maxBytes;
    // The captured references point into get()'s coroutine frame, which stays alive while it is
    // suspended at the co_await below.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&body, &tooLarge, largest, r = reply.get()] {
        if (tooLarge)
            return;
        if (body.isEmpty()) {
            // The announced length only saves regrowing the buffer. A missing one reads as 0 and
            // reserves nothing, and one above the limit is not believed: the bytes that arrive
            // decide.
            const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= largest)
                body.reserve(announced);
        }
        // Counted before reading, so the body never passes the limit here. With 1,048,576 allowed,
        // 1,000,000 held and 60,000 waiting, the answer is given up; exactly 1,048,576 would pass.
        if (body.size() + r->bytesAvailable() > largest) {
            tooLarge = true;
            body = QByteArray();
            // Queued, because abort() emits finished() at once and would resume get() while this
            // handler is still running.
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        body += r->readAll();
    });
    ReplyLimits watch(reply.get(), limits);
    co_await reply.get();

    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes what arrived after the last readyRead. This read skips the handler's check, so the
    // size is compared once more for failureOf().
    if (!tooLarge && reply->isOpen()) // an aborted reply is closed
        body += reply->readAll();
    answer.error = XtreamAddress::redacted(
        failureOf(*reply, watch, tooLarge || body.size() > largest, request.url(), body.size(), answer.status),
        source.account.password);
    if (answer.error.isEmpty())
        answer.body = std::move(body);
    co_return answer;
}

QCoro::Task<XtreamAccountInfo> XtreamClient::checkAccount(Source source)
{
    // Tasks are named before they are awaited: g++ 12 may destroy the
    // temporaries of a co_await expression twice.
    const auto asking = get(source, QString(), {}, kAccountLimits);
    const Answer answer = co_await asking;
    co_return accountOf(source, answer.status, answer.body, answer.error);
}

QCoro::Task<XtreamListResult> XtreamClient::fetchList(Source source, XtreamKind kind)
{
    // Needed because listAction() treats Episode like Series and would fetch the list of series
    // instead.
    if (kind == XtreamKind::Episode)
        co_return failedList(QString::fromUtf8("episodes come from a series"), 0);
    QElapsedTimer clock;
    clock.start();
    const QString action = listAction(kind);
    // Both requests are under way before either is awaited, so the wait is that of the slower one:
    // 2 s and 9 s take about 9 s, not 11.
    const auto categoriesAnswer = get(source, categoriesAction(kind), {}, kCategoryLimits);
    const auto listAnswer = get(source, action, {}, kListLimits);

    const Answer categories = co_await categoriesAnswer;
    Answer answer = co_await listAnswer;
    // Only the list's failure ends the fetch. A failed category request travels on as
    // `categories.error` and becomes the note about group titles.
    if (!answer.error.isEmpty()) {
        XtreamListResult failed = failedList(answer.error, answer.status);
        logList(source, action, failed, clock.elapsed());
        co_return failed;
    }
    // The future is made outside the co_await: g++ 12 frees the captures of a
    // lambda made inside a co_await expression twice.
    const QFuture<XtreamListResult> reading =
        readListInBackground(std::move(answer.body), categories.body, categories.error, kind, source.accountId);
    XtreamListResult result = co_await reading;
    result.httpStatus = answer.status;
    result.error = XtreamAddress::redacted(result.error, source.account.password);
    logList(source, action, result, clock.elapsed());
    co_return result;
}

QCoro::Task<XtreamListResult> XtreamClient::fetchSeriesInfo(Source source, qint64 seriesId)
{
    QElapsedTimer clock;
    clock.start();
    QList<QPair<QString, QString>> extra;
    extra << qMakePair(seriesIdName(), QString::number(seriesId));
    const auto asking = get(source, seriesInfoAction(), extra, kSeriesInfoLimits);
    Answer answer = co_await asking;
    if (!answer.error.isEmpty()) {
        XtreamListResult failed = failedList(answer.error, answer.status);
        logList(source, seriesInfoAction(), failed, clock.elapsed());
        co_return failed;
    }
    // The body is moved so that this frame keeps no reference to it and the job's release() can
    // free the bytes.
    const QFuture<XtreamListResult> reading = readSeriesInfoInBackground(std::move(answer.body), source.accountId);
    XtreamListResult result = co_await reading;
    result.httpStatus = answer.status;
    result.error = XtreamAddress::redacted(result.error, source.account.password);
    logList(source, seriesInfoAction(), result, clock.elapsed());
    co_return result;
}

QCoro::Task<XtreamImport> XtreamClient::importAccount(Source source)
{
    // The client may be deleted during the first await. `self` then turns null, whereas reading
    // m_closing through `this` would touch freed memory; hence the order of the test below.
    QPointer<XtreamClient> self(this);
    XtreamImport result;
    const auto checking = checkAccount(source);
    result.account = co_await checking;
    if (!result.account.usable())
        co_return result;
    if (!self || self->m_closing) {
        result.live = result.movies = result.series = failedList(closedError(), 0);
        co_return result;
    }
    // Three fetches of two requests each start here, before the first is awaited. Each result
    // carries its own error, so one failed list leaves the other two intact.
    const auto live = self->fetchList(source, XtreamKind::Live);
    const auto movies = self->fetchList(source, XtreamKind::Movie);
    const auto series = self->fetchList(source, XtreamKind::Series);
    result.live = co_await live;
    result.movies = co_await movies;
    result.series = co_await series;
    co_return result;
}
