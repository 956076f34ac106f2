/*
 * Gathers guide addresses and channel ids from the playlists shown, imports the guides into a
 * store on disk and works out now and next from a window of programmes held in memory.
 * addPlaylist() starts a delayed load(), which fetches and imports the guides one after another
 * and then reads the window; readWindow() reads it again without downloading. Both end in
 * showWindow(), which raises the revision and recomputes what is shown. Store work runs on Qt's
 * thread pool with copied arguments, and its results are awaited, so the pool shares only the
 * cancel flag with this object.
 */
#include "programme_guide.h"

#include "base/debug_log.h"
#include "catalogue/guide_cache.h"
#include "catalogue/guide_store.h"
#include "controllers/video_player_controller.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJSEngine>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>
#include <QCoro/QCoroFuture>
#include <memory>

namespace {
constexpr int kRefreshMs = 3 * 3600 * 1000; // moves the kept window on; the cache decides what to download
// Caps the wait for the next change: a change further off is reached in steps of an hour at most,
// and the wait fits the timer's int.
constexpr int kLongestWaitMs = 3600 * 1000;

// Runs `work` on a thread of Qt's pool and hands its result back.
template<typename T, typename Work> QFuture<T> inBackground(Work work)
{
    // QPromise can only be moved; the shared pointer keeps the lambda copyable and the promise
    // alive until the work is done.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Imports a downloaded guide into the store unless the store holds this
// very body already. A large guide takes seconds; the program's end waits
// for the pool, so the read gives up at once when `cancel` is set.
QFuture<GuideStore::Import> importInBackground(const QString &storePath, const QString &url, qint64 version,
                                               const QString &path, std::shared_ptr<const std::atomic<bool>> cancel)
{
    // Everything is captured by value, so the job never touches the ProgrammeGuide and may outlive
    // it. It opens its own store, so no store object crosses threads.
    return inBackground<GuideStore::Import>([=] {
        GuideStore::Import result;
        GuideStore store(storePath);
        if (!store.isOpen()) {
            result.storeError = store.error();
            return result;
        }
        // Version 0 is never taken as already stored: such a body is imported each time.
        if (version != 0 && store.version(url) == version) {
            result.committed = true; // nothing new
            return result;
        }
        QFile file(path);
        Xmltv::Limits limits;
        // The limits hold a bare pointer; the captured shared pointer keeps the flag alive
        // throughout the import.
        limits.cancel = cancel.get();
        limits.maxPlainBytes = GuideStore::kLargestPlainBytes;
        if (!file.open(QIODevice::ReadOnly)) {
            result.read.error = file.errorString();
            return result;
        }
        return store.import(url, version, &file, QDateTime::currentMSecsSinceEpoch(), limits);
    });
}

QFuture<GuideChannels> windowInBackground(const QString &storePath, const QStringList &urls, const QSet<QString> &ids,
                                          qint64 fromMs, qint64 toMs)
{
    return inBackground<GuideChannels>([=] {
        // With no store file yet the answer is an empty window, and no store is opened.
        if (!QFile::exists(storePath))
            return GuideChannels{};
        return GuideStore(storePath).window(urls, ids, fromMs, toMs);
    });
}

void logLine(const QString &url, const QString &what)
{
    DebugLog::write(logControllers(), QStringLiteral("Programme guide ") + url + QStringLiteral(": ") + what);
}
} // namespace

ProgrammeGuide::ProgrammeGuide(QObject *parent) : QObject(parent)
{
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(kLoadDelayMs);
    connect(&m_loadTimer, &QTimer::timeout, this, [this] { load(); });
    m_boundary.setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent, three minutes in a wait of an
    // hour; the programme should change at its end.
    m_boundary.setTimerType(Qt::PreciseTimer);
    connect(&m_boundary, &QTimer::timeout, this, &ProgrammeGuide::updateShown);
    // Neither repeating timer starts here: load() starts this one and showWindow() the window's,
    // so nothing repeats before a playlist brings a guide.
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { load(); });
    m_window.setInterval(kWindowRefreshMs);
    connect(&m_window, &QTimer::timeout, this, [this] { readWindow(); });
    // The application waits for the pool before it frees its children, this
    // one among them: a guide being read must stop as the event loop ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [cancel = m_cancel] { cancel->store(true); });
}

ProgrammeGuide::~ProgrammeGuide()
{
    m_cancel->store(true); // a guide being read on the pool stops there
}

ProgrammeGuide *ProgrammeGuide::instance()
{
    // The application owns the guide; the QPointer turns null when it is deleted, so no dangling
    // pointer is handed out.
    static QPointer<ProgrammeGuide> guide;
    if (!guide)
        guide = new ProgrammeGuide(QCoreApplication::instance());
    return guide;
}

ProgrammeGuide *ProgrammeGuide::create(QQmlEngine *, QJSEngine *)
{
    ProgrammeGuide *guide = instance();
    // Without this the QML engine could delete an object that belongs to the application and is
    // shared through instance().
    QJSEngine::setObjectOwnership(guide, QJSEngine::CppOwnership);
    return guide;
}

void ProgrammeGuide::attach(VideoPlayerController *controller)
{
    // Dropping the old connections first silences the former player and keeps a second attach of
    // the same one from updating twice.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller) {
        // Every choice of a channel renews the history; the name may not change.
        connect(controller, &VideoPlayerController::currentNameChanged, this, &ProgrammeGuide::updateShown);
        connect(controller, &VideoPlayerController::historyChanged, this, &ProgrammeGuide::updateShown);
    }
    updateShown();
}

QString ProgrammeGuide::storePath() const
{
    // The default must match the one load() writes into m_cacheFolder, or the first readWindow()
    // would look for the store elsewhere.
    const QString folder = m_cacheFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                                         QStringLiteral("/guides")
                                                   : m_cacheFolder;
    return GuideStore::pathIn(folder);
}

void ProgrammeGuide::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
    // load() makes a cache only when there is none, so the old one has to go for the new folder to
    // count.
    delete m_cache;
    m_cache = nullptr;
}

void ProgrammeGuide::addPlaylist(const GuideRefs &refs)
{
    m_catchup.merge(refs.catchup);
    // New channels alone are news even without a new address, because the window is read only for
    // the channel ids known.
    bool news = m_schedule.addChannels(refs.channels);
    for (const QString &url : refs.urls) {
        if (!m_urls.contains(url)) {
            m_urls.append(url);
            news = true;
        }
    }
    if (m_urls.isEmpty() && !m_saidNone) {
        m_saidNone = true; // said once a run
        DebugLog::write(logControllers(), QStringLiteral("Programme guide: the playlist names none"));
    }
    if (news && !m_urls.isEmpty()) {
        // Starting again restarts the delay, so playlists shown in quick succession share a load:
        // at 0 s and 1 s, it comes at 2.5 s.
        m_loadTimer.start();
        if (!m_readStore) { // what earlier runs stored is shown before anything is downloaded
            m_readStore = true;
            readWindow();
        }
    }
}

QCoro::Task<> ProgrammeGuide::readWindow()
{
    const QPointer<ProgrammeGuide> self(this);
    // Remembered to recognise a late answer: if the read began at revision 4 and a load has since
    // made it 5, the result is dropped.
    const int revision = m_revision;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QFuture<GuideChannels> read =
        windowInBackground(storePath(), m_urls, m_schedule.channelIds(), now, now + kWindowAheadMs);
    // An empty window is passed over while the schedule is empty too, which spares the views a
    // needless change; otherwise it replaces the old programmes.
    GuideChannels window = co_await read;
    // A load that ended meanwhile showed a newer window.
    if (self && m_revision == revision && (!window.isEmpty() || !m_schedule.isEmpty()))
        showWindow(std::move(window));
}

void ProgrammeGuide::showWindow(GuideChannels window)
{
    m_schedule.setProgrammes(std::move(window));
    // Restarts the 15 minutes from this reading. With four hours read each time, about 3 h 45 min
    // are still ahead when the next one is due.
    m_window.start();
    // Raised before the signal, so whoever reads the revision in answer to it gets the new number.
    ++m_revision;
    emit guideChanged();
    updateShown();
}

QCoro::Task<> ProgrammeGuide::load()
{
    // One load runs at a time. Requests made meanwhile are remembered as one flag and lead to a
    // single further load.
    if (m_loading) {
        m_loadAgain = true;
        co_return;
    }
    m_loading = true;
    m_refresh.start();
    if (!m_cache) {
        if (m_cacheFolder.isEmpty())
            m_cacheFolder =
                QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QString::fromUtf8("/guides");
        m_cache = new GuideCache(m_cacheFolder, this);
    }
    const QPointer<ProgrammeGuide> self(this);
    // The cache can be replaced by setCacheFolder() during a fetch, so it is checked after the
    // await along with the guide itself.
    const QPointer<GuideCache> cache(m_cache);
    // A copy, because addPlaylist() may append to m_urls while the loop is suspended; the added
    // address waits for the next load.
    const QStringList urls = m_urls;
    const QString storePath = GuideStore::pathIn(m_cacheFolder);
    for (const QString &url : urls) {
        const GuideFile file = co_await cache->fetch(url);
        if (!self || !cache)
            co_return;
        if (!file.error.isEmpty())
            logLine(url, file.error + (file.path.isEmpty() ? QString::fromUtf8("")
                                                           : QString::fromUtf8(" (the copy kept is used)")));
        // Without a file there is nothing to import, but the remaining guides still get their
        // turn.
        if (file.path.isEmpty())
            continue;
        QFuture<GuideStore::Import> importing =
            importInBackground(storePath, url, cache->bodyVersion(url), file.path, m_cancel);
        GuideStore::Import imported = co_await importing;
        if (!self || imported.read.cancelled)
            co_return; // the program is closing: no further guide, nothing shown
        for (const QString &warning : imported.read.warnings)
            logLine(url, warning);
        if (!imported.storeError.isEmpty())
            logLine(url, QString::fromUtf8("not stored: ") + imported.storeError);
        else if (!imported.read.error.isEmpty())
            logLine(url, imported.read.error +
                             QString::fromUtf8(" (%1 programmes read before it kept)").arg(imported.read.programmes));
    }
    // Once a run, after the first load: the folder of guides and the store
    // stay within their sizes, and the store keeps the guides the folder does.
    if (!m_pruned) {
        m_pruned = true;
        // The folder is pruned first, because the store then keeps this run's addresses and those
        // whose body file is still there. The values are captured, so the job does not need this
        // object.
        QThreadPool::globalInstance()->start([folder = m_cacheFolder, storePath, urls] {
            GuideCache::prune(folder, urls);
            GuideStore store(storePath);
            QStringList keep = urls;
            for (const QString &address : store.addresses())
                if (QFile::exists(GuideCache::bodyPathIn(folder, address)))
                    keep << address;
            store.prune(keep, QDateTime::currentMSecsSinceEpoch());
        });
    }
    // Taken after the downloads and imports, which may have lasted long, so the window starts at
    // the present moment.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QFuture<GuideChannels> reading =
        windowInBackground(storePath, urls, m_schedule.channelIds(), now, now + kWindowAheadMs);
    GuideChannels window = co_await reading;
    if (!self)
        co_return;
    showWindow(std::move(window));
    // Cleared before the signal, so a listener finds isLoading() false.
    m_loading = false;
    emit loadFinished();
    if (m_loadAgain) {
        m_loadAgain = false;
        m_loadTimer.start();
    }
}

QString ProgrammeGuide::currentLink() const
{
    return m_controller && m_controller->currentItem() ? m_controller->currentItem()->link() : QString();
}

void ProgrammeGuide::updateShown()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const NowNext shown = m_schedule.isEmpty() ? NowNext{} : m_schedule.at(currentLink(), now);
    // nowChanged is held back when the programmes are the same, since this also runs on each
    // progress tick.
    const bool changed = shown.now != m_shown.now || shown.next != m_shown.next;
    m_shown = shown;
    if (changed)
        emit nowChanged();
    emit progressChanged();

    // One millisecond past the change, so the next lookup falls after it; -1 stands for no known
    // change. With a programme on, an end 12 s away gives 12001 ms, and one 20 minutes away gives
    // the 30000 ms tick.
    qint64 wait = shown.changesAt > 0 ? shown.changesAt - now + 1 : -1;
    if (shown.now)
        wait = wait < 0 ? kProgressTickMs : std::min<qint64>(wait, kProgressTickMs);
    if (wait < 0)
        m_boundary.stop();
    else
        m_boundary.start(int(std::clamp<qint64>(wait, 1, kLongestWaitMs)));
}

// Gives times without a date, so a programme over midnight reads like "23:30 – 00:15".
QString ProgrammeGuide::timeRange(qint64 startMs, qint64 stopMs)
{
    const auto local = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(u"HH:mm"); };
    return local(startMs) + QStringLiteral(" \u2013 ") + local(stopMs);
}

QString ProgrammeGuide::nowTimes() const
{
    return m_shown.now ? timeRange(m_shown.now->start, m_shown.now->stop) : QString();
}

double ProgrammeGuide::nowProgress() const
{
    if (!m_shown.now)
        return 0;
    // A double, so the division keeps its fraction: 15 minutes into an hour gives 0.25. The clamp
    // holds the value at 1 between the programme's end and the next update.
    const double span = double(m_shown.now->stop - m_shown.now->start);
    return std::clamp((QDateTime::currentMSecsSinceEpoch() - m_shown.now->start) / span, 0.0, 1.0);
}

QString ProgrammeGuide::tooltipFor(const QString &link) const
{
    if (m_schedule.isEmpty())
        return {};
    // Looked up afresh for the given link, as m_shown covers only the channel playing.
    const NowNext n = m_schedule.at(link, QDateTime::currentMSecsSinceEpoch());
    return n.now ? n.now->title + QStringLiteral("  ") + timeRange(n.now->start, n.now->stop) : QString();
}
