/*
 * Keeps downloaded guide bodies on disk and asks the server again once a copy is too old. Each
 * address maps to a hashed name shared by two files, the body and a JSON record of the server's
 * validators and two times. fetch() returns the stored body while it is young; past that it sends
 * a conditional request and streams a new body into a QSaveFile. The body is committed before its
 * record is written, and a 304 rewrites the record alone. bodyVersion() and checkedAt() read that
 * record from disk.
 */
#include "guide_cache.h"

#include "base/cache_pruning.h"
#include "base/reply_limits.h"
#include "base/reply_ptr.h"
#include "catalogue/cut_reply.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QCoro/QCoroNetworkReply>
#include <memory>

namespace {
QString fileStem(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QNetworkRequest guideRequest(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(GuideCache::kMaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The body is stored as sent; a gzip file is not to be unpacked on the way.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }
} // namespace

GuideCache::GuideCache(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_network.setAutoDeleteReplies(false);
}

QString GuideCache::bodyPathIn(const QString &folder, const QString &url)
{
    return folder + u'/' + fileStem(url) + QStringLiteral(".guide");
}

qint64 GuideCache::bodyVersion(const QString &url) const
{
    if (!QFile::exists(bodyPath(url)))
        return 0;
    const Validators v = readValidators(url);
    // A record without bodyAt reads as 0 and falls back to the time of the last check; a body with
    // no readable record gives 0.
    return v.bodyAt > 0 ? v.bodyAt : v.checkedAt;
}
QString GuideCache::metaPath(const QString &url) const
{
    return m_folder + u'/' + fileStem(url) + QStringLiteral(".json");
}

GuideCache::Validators GuideCache::readValidators(const QString &url) const
{
    QFile file(metaPath(url));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return {};
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    // Damaged JSON parses to an empty object and fails this test too, as does a record kept under
    // the same hash for another address.
    if (o.value(QLatin1String("url")).toString() != url)
        return {};
    // Milliseconds since 1970, about 1.7e12, are far below 2^53, so a JSON double holds them
    // exactly.
    return {o.value(QLatin1String("etag")).toString().toLatin1(),
            o.value(QLatin1String("lastModified")).toString().toLatin1(),
            qint64(o.value(QLatin1String("checkedAt")).toDouble()),
            qint64(o.value(QLatin1String("bodyAt")).toDouble())};
}

void GuideCache::writeValidators(const QString &url, const Validators &v) const
{
    QSaveFile file(metaPath(url));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject o{{QStringLiteral("url"), url},
                        {QStringLiteral("etag"), QString::fromLatin1(v.etag)},
                        {QStringLiteral("lastModified"), QString::fromLatin1(v.lastModified)},
                        {QStringLiteral("checkedAt"), double(v.checkedAt)},
                        {QStringLiteral("bodyAt"), double(v.bodyAt)}};
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    file.commit();
}

QDateTime GuideCache::checkedAt(const QString &url) const
{
    const Validators v = readValidators(url);
    return v.checkedAt > 0 ? QDateTime::fromMSecsSinceEpoch(v.checkedAt) : QDateTime();
}

QCoro::Task<GuideFile> GuideCache::fetch(QString url)
{
    GuideFile result;
    const QString path = bodyPath(url);
    const bool cached = QFile::exists(path);
    // Without a body the validators are left out: a 304 would then confirm a file that is not
    // there.
    Validators validators = cached ? readValidators(url) : Validators{};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A check time in the future, after the clock was set back, does not count as young. With the
    // default limit an age of 11 h (39,600,000 ms) is below 43,200,000 and returns here; with a
    // limit of 0 nothing does.
    if (cached && validators.checkedAt > 0 && now - validators.checkedAt >= 0 &&
        now - validators.checkedAt < m_maxAgeMs) {
        if (QFile stored(path); stored.open(QIODevice::ReadOnly))
            CachePruning::markUsed(stored);
        result.path = path;
        co_return result;
    }
    QDir().mkpath(m_folder);

    QNetworkRequest request = guideRequest(url);
    if (cached && !validators.etag.isEmpty())
        request.setRawHeader("If-None-Match", validators.etag);
    if (cached && !validators.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", validators.lastModified);
    ReplyPtr reply(m_network.get(request));
    reply->setReadBufferSize(256 * 1024);

    // The body goes to disk as it arrives; it replaces the cached one only
    // once it has all arrived.
    auto body = std::make_unique<QSaveFile>(path);
    bool writing = false, failedWrite = false, tooLarge = false;
    qint64 written = 0;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, r = reply.get()] {
        if (tooLarge || failedWrite)
            return;
        // Read and dropped, since unread bytes would fill the 256 KiB buffer and stall the reply.
        if (!isSuccess(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) {
            r->readAll(); // an error page or a redirect's body
            return;
        }
        // Opened at the first bytes of a success, so a 304 or an error page creates no temporary
        // file.
        if (!writing) {
            writing = true;
            failedWrite = !body->open(QIODevice::WriteOnly);
        }
        if (body->size() + r->bytesAvailable() > kLargestBody) {
            tooLarge = true; // queued: the coroutine resumes inside abort()
            QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        const QByteArray chunk = r->readAll();
        written += chunk.size();
        if (!failedWrite && body->write(chunk) != chunk.size())
            failedWrite = true;
    });
    ReplyLimits limits(reply.get(), kLimits);
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The limits' own reasons come first: an aborted reply also carries an error and perhaps
    // status 200, which would be reported as HTTP 200.
    if (tooLarge || limits.breach() == ReplyLimits::Breach::Size)
        result.error = QString::fromUtf8("larger than %1 MB").arg(kLargestBody >> 20);
    else if (limits.expired())
        result.error = limits.describe();
    else if (status == 304 && cached) {
        // bodyAt keeps its value, as the body is the same; the new check time starts another
        // period of use without a request.
        validators.checkedAt = now;
        writeValidators(url, validators);
    } else if (reply->error() != QNetworkReply::NoError || !isSuccess(status))
        result.error = status != 0 ? QString::fromUtf8("HTTP %1").arg(status) : reply->errorString();
    else {
        if (!writing) { // an empty body
            writing = true;
            failedWrite = !body->open(QIODevice::WriteOnly);
        }
        // Bytes that came after the last readyRead are still in the reply; they belong to the file
        // and to the count endedShort() compares.
        const QByteArray rest = reply->readAll();
        written += rest.size();
        if (!failedWrite && body->write(rest) != rest.size())
            failedWrite = true;
        // With 1000 bytes announced and 900 written the file is not committed, and the earlier
        // body stays.
        if (endedShort(*reply, QUrl(url), written)) {
            result.error = QString::fromUtf8("cut short after %1 bytes").arg(written);
        } else if (failedWrite || !body->commit()) {
            result.error = QString::fromUtf8("cannot write %1").arg(path);
        } else {
            result.downloaded = true;
            // Written after the commit: a new ETag beside an old body would make the server
            // confirm the wrong one with a 304.
            writeValidators(url, Validators{reply->rawHeader("ETag"), reply->rawHeader("Last-Modified"), now, now});
        }
    }
    if (writing && !result.downloaded)
        body->cancelWriting();
    body.reset();
    // Tried after a failure as well, so path and error can both be set when an earlier body
    // remains.
    if (QFile stored(path); stored.open(QIODevice::ReadOnly)) {
        CachePruning::markUsed(stored);
        result.path = path;
    }
    co_return result;
}

qint64 GuideCache::prune(const QString &folder, const QStringList &named)
{
    // The files carry hashes, not addresses, so the names are hashed the same way before they are
    // compared.
    QSet<QString> stems;
    for (const QString &url : named)
        stems.insert(fileStem(url));
    return CachePruning::pruneUnnamed(folder, stems, kUnnamedKeptMs) + CachePruning::prune(folder, kDiskBudget);
}
