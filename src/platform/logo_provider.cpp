#include "logo_provider.h"

#include "base/cache_pruning.h"
#include "base/reply_limits.h"
#include "platform/logo_thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkReply>
#include <QSaveFile>
#include <QThreadPool>
#include <QQuickTextureFactory>

void LogoWait::deliver(const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    if (!m_response)
        return;
    LogoResponse *response = m_response;
    response->m_bytes = bytes;
    // Emitted from the reader thread's own loop: by then the engine has
    // connected to the signal, even when the answer came from a cache at once.
    QMetaObject::invokeMethod(
        response, [response] { emit response->finished(); }, Qt::QueuedConnection);
    m_response = nullptr;
}

bool LogoWait::close()
{
    QMutexLocker lock(&m_mutex);
    const bool wasOpen = m_response != nullptr;
    m_response = nullptr;
    return wasOpen;
}

bool LogoWait::isOpen()
{
    QMutexLocker lock(&m_mutex);
    return m_response != nullptr;
}

LogoLoader::LogoLoader(const QString &cacheFolder, QObject *parent) : QObject(parent), m_folder(cacheFolder)
{
    QDir().mkpath(cacheFolder);
    m_memory.setMaxCost(32 * 1024 * 1024); // encoded bytes: thousands of logos
}

// A loaded logo's bytes are kept in a file named after its address, whatever
// caching headers its server sends: logo servers often send none.
QString LogoLoader::diskPath(const QString &key) const
{
    return m_folder + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void LogoLoader::load(const QUrl &url, const LogoWaitPtr &wait)
{
    if (!wait->isOpen())
        return; // the row went by before its turn came
    const QString key = url.toString();
    if (const QByteArray *hit = m_memory.object(key)) {
        wait->deliver(*hit);
        return;
    }
    if (m_failed.contains(key) || !isFetchable(url)) {
        wait->deliver({});
        return;
    }
    if (const QByteArray bytes = storedBytes(url); !bytes.isEmpty()) {
        m_memory.insert(key, new QByteArray(bytes), int(bytes.size()));
        wait->deliver(bytes);
        return;
    }
    // One fetch per address, however many rows ask for it meanwhile.
    auto fetch = m_inFlight.find(key);
    if (fetch != m_inFlight.end()) {
        fetch->waits.append(wait);
        return;
    }
    m_inFlight.insert(key, Fetch{nullptr, {wait}});
    const QString server = serverOf(url);
    if (m_sentTo.value(server) < kFetchesPerServer)
        send(key);
    else
        m_waiting[server].append(key);
}

QString LogoLoader::serverOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

void LogoLoader::send(const QString &key)
{
    const QUrl url(key);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network.get(request);
    new ReplyLimits(reply, kLimits, reply); // a breach aborts it: a failure, the placeholder stays
    m_inFlight[key].reply = reply;
    ++m_sentTo[serverOf(url)];
    connect(reply, &QNetworkReply::requestSent, this, [this, reply, key] {
        if (auto fetch = m_inFlight.find(key); fetch != m_inFlight.end() && fetch->reply == reply)
            fetch->sent = true;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] { finished(reply, key); });
}

// A fetch of this server ended: the oldest one still wanted takes its place.
void LogoLoader::startWaiting(const QString &server)
{
    if (--m_sentTo[server] <= 0)
        m_sentTo.remove(server);
    auto queue = m_waiting.find(server);
    if (queue == m_waiting.end())
        return;
    const QString next = queue->takeFirst();
    if (queue->isEmpty())
        m_waiting.erase(queue);
    send(next);
}

void LogoLoader::finished(QNetworkReply *reply, const QString &key)
{
    reply->deleteLater();
    startWaiting(serverOf(reply->request().url()));
    auto fetch = m_inFlight.find(key);
    if (fetch == m_inFlight.end() || fetch->reply != reply)
        return; // aborted: nobody waits, and it is no failure of the logo
    const QList<LogoWaitPtr> waits = m_inFlight.take(key).waits;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body = reply->readAll();
    // The header is checked here; the full decoding happens in the reader
    // thread, which reports back through forget() when it fails.
    // A picture whose header declares sides too large is refused here too,
    // before it is kept: the reader thread's own refusal comes later, and a
    // program closed meanwhile would leave it on disk for the next run.
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader header(&buffer);
    const QSize declared = header.canRead() ? header.size() : QSize();
    if (reply->error() != QNetworkReply::NoError || status != 200 || body.isEmpty() || body.size() > kLargestLogo ||
        !declared.isValid() || declared.width() > kLargestSide || declared.height() > kLargestSide) {
        m_failed.insert(key);
        body.clear();
    } else {
        QSaveFile file(diskPath(key));
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit())
            keptOnDisk(body.size()); // a failure only means fetching it again next time
        m_memory.insert(key, new QByteArray(body), int(body.size()));
    }
    for (const LogoWaitPtr &wait : waits)
        wait->deliver(body);
}

bool LogoLoader::isFetchable(const QUrl &url)
{
    // A playlist names the address: it never gets to read a local file, a
    // resource of the program or anything but the web.
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void LogoLoader::keptOnDisk(qint64 bytes)
{
    // The folder is trimmed at start; a long run showing thousands of new
    // logos trims it again every so often, on a pool thread.
    m_writtenSincePrune += bytes;
    if (m_writtenSincePrune < kPruneAfterBytes)
        return;
    m_writtenSincePrune = 0;
    QThreadPool::globalInstance()->start([folder = m_folder] { CachePruning::prune(folder, kDiskBudget); });
}

// A fetch still waiting for a connection is dropped; one already sent ends
// and fills the caches, as the row may come back into view. Aborting a sent
// request would also hand its connection to the next waiting fetch, quite
// possibly one of the rows scrolled away at the same moment.
void LogoLoader::cancel(const QUrl &url, const LogoWaitPtr &wait)
{
    auto fetch = m_inFlight.find(url.toString());
    if (fetch == m_inFlight.end())
        return;
    fetch->waits.removeOne(wait);
    if (!fetch->waits.isEmpty() || fetch->sent)
        return;
    QNetworkReply *reply = fetch->reply;
    m_inFlight.erase(fetch);
    if (reply) {
        reply->abort(); // its end hands its place to the next one waiting
        return;
    }
    const QString server = serverOf(url);
    if (auto queue = m_waiting.find(server); queue != m_waiting.end()) {
        queue->removeOne(url.toString());
        if (queue->isEmpty())
            m_waiting.erase(queue);
    }
}

QByteArray LogoLoader::storedBytes(const QUrl &url) const
{
    if (!isFetchable(url))
        return {};
    QFile stored(diskPath(url.toString()));
    if (!stored.open(QIODevice::ReadOnly) || stored.size() > kLargestLogo)
        return {};
    CachePruning::markUsed(stored);
    return stored.readAll();
}

void LogoLoader::forget(const QUrl &url)
{
    const QString key = url.toString();
    m_memory.remove(key);
    QFile::remove(diskPath(key));
    m_failed.insert(key);
}

LogoResponse::LogoResponse(LogoLoader *loader, const QUrl &url, const QSize &requestedSize)
    : m_loader(loader),
      m_url(url),
      m_requestedSize(requestedSize),
      m_wait(std::make_shared<LogoWait>(this))
{}

LogoResponse::~LogoResponse()
{
    m_wait->close(); // the loader may still hold the wait
}

void LogoResponse::cancel()
{
    if (!m_wait->close())
        return; // already answered
    QMetaObject::invokeMethod(
        m_loader, [loader = m_loader, url = m_url, wait = m_wait] { loader->cancel(url, wait); }, Qt::QueuedConnection);
    // The engine still waits for finished() to let go of the response.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void LogoResponse::decodeOnce() const
{
    if (m_decoded)
        return;
    m_decoded = true;
    if (m_bytes.isEmpty())
        return;
    QImage image = decodeLogo(m_bytes, m_requestedSize);
    if (image.isNull()) {
        QMetaObject::invokeMethod(
            m_loader, [loader = m_loader, url = m_url] { loader->forget(url); }, Qt::QueuedConnection);
        return;
    }
    m_image = std::move(image);
    LogoThumbnails::keep(m_url, m_requestedSize, m_image);
}

QImage decodeLogo(const QByteArray &bytes, const QSize &want)
{
    QByteArray data = bytes; // shares the bytes; QBuffer wants a non-const array
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size is read first: a few hundred bytes may declare
    // 30,000 x 30,000 pixels, gigabytes once decoded.
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > LogoLoader::kLargestSide ||
        declared.height() > LogoLoader::kLargestSide)
        return {};
    // Decoded straight to the row's size, never enlarged.
    if (want.isValid() && !want.isEmpty() && (declared.width() > want.width() || declared.height() > want.height()))
        reader.setScaledSize(declared.scaled(want.boundedTo(declared), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

QString LogoResponse::errorString() const
{
    decodeOnce();
    return m_image.isNull() ? QStringLiteral("logo could not be loaded") : QString();
}

QQuickTextureFactory *LogoResponse::textureFactory() const
{
    decodeOnce();
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

QQuickImageResponse *LogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    auto *response = new LogoResponse(m_loader, url, requestedSize);
    // A logo kept on disk is read here, on the image reader's thread: while
    // the window is being built the GUI thread is busy for a while, and every
    // row of the first screen would wait for it.
    if (const QByteArray stored = m_loader->storedBytes(url); !stored.isEmpty()) {
        response->wait()->deliver(stored);
        return response;
    }
    QMetaObject::invokeMethod(
        m_loader, [loader = m_loader, url, wait = response->wait()] { loader->load(url, wait); }, Qt::QueuedConnection);
    return response;
}
