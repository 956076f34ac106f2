/*
 * Offers playlist calls that can be awaited on the loader's thread while a PlaylistDownloader
 * works on another. onWorker numbers a job, queues it to the worker and awaits an Arrival, which
 * enters the waiting coroutine in m_pending; the delivery is queued back to deliver, which stores
 * the result and resumes the waiter. m_pending is used on the loader's thread alone and has no
 * lock, so the calls must be made there.
 */
#include "playlist_loader.h"

#include "base/debug_log.h"

// Waits for the result of job `id`. Its entry exists before deliver looks for it: deliveries are
// queued to this same thread and cannot run until the caller has suspended and returned to the
// event loop.
struct PlaylistLoader::Arrival
{
    PlaylistLoader *provider;
    quint64 id;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { provider->m_pending[id].waiter = h; }
    ListRefresh await_resume()
    {
        // Takes the entry out of the map before the coroutine goes on. The result must be set by
        // then, which deliver does before it resumes.
        auto node = provider->m_pending.extract(id);
        return std::move(*node.mapped().result);
    }
};

PlaylistLoader::PlaylistLoader(QObject *parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("playlists"));
    // Called on the worker; `this` outlives the worker, whose end the
    // destructor waits for, and a call still queued when `this` goes is dropped.
    auto delivery = [this](quint64 id, ListRefresh result) {
        QMetaObject::invokeMethod(
            this, [this, id, r = std::move(result)]() mutable { deliver(id, std::move(r)); }, Qt::QueuedConnection);
    };
    auto progress = [this](const QString &url, qint64 received, qint64 total) {
        QMetaObject::invokeMethod(
            this, [this, url, received, total] { emit this->progress(url, received, total); }, Qt::QueuedConnection);
    };
    // Made without a parent, since an object that has one cannot be moved to another thread.
    m_downloader = new PlaylistDownloader(delivery, progress);
    m_downloader->moveToThread(&m_thread);
    // Deletion deferred at this signal still runs on the worker thread, so the downloader's
    // destructor aborts its replies on the thread they belong to.
    connect(&m_thread, &QThread::finished, m_downloader, &QObject::deleteLater);
    m_thread.start();
}

PlaylistLoader::~PlaylistLoader()
{
    m_thread.quit();
    m_thread.wait();
}

template<typename Job> QCoro::Task<ListRefresh> PlaylistLoader::onWorker(Job job)
{
    // Numbers are not reused, so a delivery cannot reach the waiter of another job.
    const quint64 id = ++m_lastId;
    QMetaObject::invokeMethod(
        m_downloader, [d = m_downloader, id, job] { job(d, id); }, Qt::QueuedConnection);
    co_return co_await Arrival{this, id};
}

QCoro::Task<PlaylistResult> PlaylistLoader::fetchPlaylist(QString url, QString userAgent)
{
    auto job = [url, userAgent](PlaylistDownloader *d, quint64 id) { d->start(id, url, userAgent); };
    co_return (co_await onWorker(job)).playlist;
}

QCoro::Task<std::optional<PlaylistCopy>> PlaylistLoader::readPlaylistCopy(QString key)
{
    auto job = [key](PlaylistDownloader *d, quint64 id) { d->readCopy(id, key); };
    ListRefresh read = co_await onWorker(job);
    if (!read.playlist.ok())
        co_return std::nullopt;
    co_return PlaylistCopy{std::move(read.playlist), read.copyTime};
}

QCoro::Task<ListRefresh> PlaylistLoader::refreshPlaylist(QString url, QString key, QString userAgent)
{
    // Without a key the address itself names the copy.
    if (key.isEmpty())
        key = url;
    auto job = [url, key, userAgent](PlaylistDownloader *d, quint64 id) { d->startRefresh(id, url, key, userAgent); };
    co_return co_await onWorker(job);
}

void PlaylistLoader::setCopyFolder(const QString &folder)
{
    m_copyFolder = folder;
    QMetaObject::invokeMethod(
        m_downloader, [d = m_downloader, folder] { d->setCopyFolder(folder); }, Qt::QueuedConnection);
}

void PlaylistLoader::forgetCopy(const QString &key)
{
    // Two small files: removed here, as a call queued to the worker is
    // dropped when the program closes first.
    ListCopies(m_copyFolder.isEmpty() ? ListCopies::defaultFolder() : m_copyFolder).remove(key);
    // The worker removes it as well, which also takes away a copy it stored between the removal
    // above and this call.
    QMetaObject::invokeMethod(
        m_downloader, [d = m_downloader, key] { d->forgetCopy(key); }, Qt::QueuedConnection);
}

void PlaylistLoader::cancel(const QString &url)
{
    QMetaObject::invokeMethod(
        m_downloader, [d = m_downloader, url] { d->cancel(url); }, Qt::QueuedConnection);
}

void PlaylistLoader::deliver(quint64 id, ListRefresh result)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end() || !it->second.waiter)
        return;
    if (result.playlist.items && result.playlist.items->size() >= kMaxRecords)
        DebugLog::write(logCatalogue(),
                        QStringLiteral("Playlist: only its first %1 entries are kept").arg(kMaxRecords));
    it->second.result = std::move(result);
    // `it` is invalid after this call: the resumed coroutine has extracted the entry and may have
    // started further jobs.
    it->second.waiter.resume(); // takes the result and the entry
}
