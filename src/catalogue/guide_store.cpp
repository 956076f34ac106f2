/*
 * Imports XMLTV guides into one SQLite file and answers questions about time ranges from it.
 * import() feeds the reader's callbacks straight into the tables inside one transaction, which
 * also removes the address's earlier guide, so other connections see the old guide or the new one
 * whole. window(), programmes() and span() start from the newest guide row of an address. The time
 * searches rely on channels.longest, which must never be smaller than the channel's longest stored
 * programme. A null m_db means the store could not be opened, and queries then come back empty.
 */
#include "guide_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace {
constexpr qint64 kMaxChannels = 200'000; // a guide naming more is not a guide for people
constexpr qint64 kStoredProgrammes = 20'000'000;

// One prepared statement, finalised when it goes.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (db)
            sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_stmt != nullptr; }

    Statement &bind(int at, qint64 v)
    {
        sqlite3_bind_int64(m_stmt, at, v);
        return *this;
    }
    // The text must live until the statement has stepped.
    Statement &bind(int at, const QString &v)
    {
        // Empty text is stored as NULL, which a NOT NULL column refuses; text() reads it back as
        // an empty string. The length is in bytes: 5 UTF-16 units make 10.
        if (v.isEmpty())
            sqlite3_bind_null(m_stmt, at);
        else
            sqlite3_bind_text16(m_stmt, at, v.utf16(), int(v.size() * 2), SQLITE_STATIC);
        return *this;
    }
    bool step() { return sqlite3_step(m_stmt) == SQLITE_ROW; }
    int run() // for statements without rows: SQLITE_DONE when it worked
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_stmt, column));
        return data ? QString::fromUtf16(data, sqlite3_column_bytes16(m_stmt, column) / 2) : QString();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Each channel's stored programmes overlap [from, to) when they start before
// `to` and no earlier than its longest programme before `from`: the
// (channel, start) key then bounds the search on both sides.
constexpr const char *kWindowQuery =
    "SELECT c.xmltv_id, p.start, p.stop, p.title FROM channels c JOIN programmes p ON p.channel = c.id "
    "WHERE c.guide = ?1 AND p.start >= ?2 - c.longest AND p.start < ?3 AND p.stop > ?2";
} // namespace

QString GuideStore::pathIn(const QString &cacheFolder) { return cacheFolder + QStringLiteral("/store/guides.sqlite"); }

GuideStore::GuideStore(const QString &path)
{
    // A file that is not a store of this version (damaged, or from another
    // version) is a cache: it is made again.
    if (!open(path)) {
        // SQLite can hand out a handle even when opening fails, and it has to be closed before the
        // files go. A WAL left behind could be taken for the new file's, hence the three names.
        sqlite3_close(m_db);
        m_db = nullptr;
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        if (!open(path)) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
}

GuideStore::~GuideStore() { sqlite3_close(m_db); }

QString GuideStore::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no store");
}

bool GuideStore::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    m_error = lastError();
    return false;
}

bool GuideStore::open(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // NOMUTEX leaves out SQLite's own locking of the connection, so two threads must not use one
    // GuideStore at the same time.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_error = lastError();
        return false;
    }
    sqlite3_busy_timeout(m_db, 10'000); // another thread's import may be committing
    sqlite3_extended_result_codes(m_db, 1);
    // WAL lets other connections read while an import writes. No foreign keys are declared;
    // removeGuide() deletes the dependent rows itself.
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"))
        return false;
    Statement version(m_db, "PRAGMA user_version");
    if (!version.ok() || !version.step()) {
        m_error = lastError();
        return false;
    }
    const qint64 found = version.integer(0);
    version.reset();
    // The script below writes user_version, so that number and kSchemaVersion must change
    // together; if they differed, the next open would refuse the store and the constructor would
    // make it again.
    if (found == kSchemaVersion)
        return true;
    if (found != 0) {
        m_error = QStringLiteral("a store of another version");
        return false;
    }
    // auto_vacuum must be chosen before the first table.
    return exec("PRAGMA auto_vacuum=INCREMENTAL;"
                "BEGIN IMMEDIATE;"
                "CREATE TABLE IF NOT EXISTS guides(id INTEGER PRIMARY KEY, address TEXT NOT NULL,"
                " version INTEGER NOT NULL, imported INTEGER NOT NULL,"
                " first_start INTEGER NOT NULL DEFAULT 0, last_stop INTEGER NOT NULL DEFAULT 0);"
                "CREATE INDEX IF NOT EXISTS guides_by_address ON guides(address);"
                "CREATE TABLE IF NOT EXISTS channels(id INTEGER PRIMARY KEY, guide INTEGER NOT NULL,"
                " xmltv_id TEXT NOT NULL, names TEXT, longest INTEGER NOT NULL DEFAULT 0);"
                "CREATE INDEX IF NOT EXISTS channels_by_guide ON channels(guide, xmltv_id);"
                // Clustered by (channel, start): a channel's programmes lie together, in time order.
                "CREATE TABLE IF NOT EXISTS programmes(channel INTEGER NOT NULL, start INTEGER NOT NULL,"
                " stop INTEGER NOT NULL, title TEXT, description TEXT, category TEXT, episode TEXT,"
                " PRIMARY KEY(channel, start)) WITHOUT ROWID;"
                "PRAGMA user_version=2;"
                "COMMIT;");
}

// A new row gets an id above those present, so the highest is the latest import. MAX over no rows
// gives one NULL row, read as 0, which stands for no guide.
qint64 GuideStore::guideId(const QString &address) const
{
    // An import writes a new row and commits it whole; the newest one is the guide.
    Statement q(m_db, "SELECT MAX(id) FROM guides WHERE address = ?1");
    q.bind(1, address);
    return q.ok() && q.step() ? q.integer(0) : 0;
}

qint64 GuideStore::version(const QString &address) const
{
    Statement q(m_db, "SELECT version FROM guides WHERE id = (SELECT MAX(id) FROM guides WHERE address = ?1)");
    q.bind(1, address);
    return q.ok() && q.step() ? q.integer(0) : 0;
}

// Programmes are found through their channel rows and so go first; deleting the channels first
// would strand them. The caller holds the transaction that makes the three deletes one.
void GuideStore::removeGuide(qint64 id)
{
    Statement programmes(m_db, "DELETE FROM programmes WHERE channel IN (SELECT id FROM channels WHERE guide = ?1)");
    Statement channels(m_db, "DELETE FROM channels WHERE guide = ?1");
    Statement guide(m_db, "DELETE FROM guides WHERE id = ?1");
    programmes.bind(1, id).run();
    channels.bind(1, id).run();
    guide.bind(1, id).run();
}

// Works in one write transaction: rows are added as the reader meets them, then open ends and
// lengths are settled, then the older guide goes. A cancelled read is rolled back and may leave
// storeError empty.
GuideStore::Import GuideStore::import(const QString &address, qint64 version, QIODevice *source, qint64 nowMs,
                                      const Xmltv::Limits &limits)
{
    Import result;
    if (!m_db) {
        result.storeError = m_error;
        return result;
    }
    // The import's pages stay in memory until the commit writes them.
    exec("PRAGMA cache_size=-32768");
    // Takes the write lock now, waiting up to the 10 s busy timeout, rather than failing halfway
    // through the read.
    if (!exec("BEGIN IMMEDIATE")) {
        result.storeError = m_error;
        return result;
    }
    Statement addGuide(m_db, "INSERT INTO guides(address, version, imported) VALUES (?1, ?2, ?3)");
    addGuide.bind(1, address).bind(2, version).bind(3, nowMs).run();
    // Read before the first channel is added, as that insert changes the last row id.
    const qint64 guide = sqlite3_last_insert_rowid(m_db);

    Statement addChannel(m_db, "INSERT INTO channels(guide, xmltv_id, names) VALUES (?1, ?2, ?3)");
    Statement nameChannel(m_db, "UPDATE channels SET names = ?2 WHERE id = ?1");
    Statement addProgramme(m_db, "INSERT OR IGNORE INTO programmes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    struct Kept
    {
        qint64 row = 0;
        qint64 longest = 0;
        bool openEnded = false; // a programme without a stop time
    };
    QHash<QString, Kept> channels;
    QString failure;
    // Finds or makes a channel's row; null when the limit is reached or the insert fails. A
    // programme may come before its channel element: the row then starts without names and the
    // later element fills them in. The pointer leads into the hash and must not be kept past the
    // next insert.
    const auto channelRow = [&](const QString &id, const QStringList &names, bool named) -> Kept * {
        auto it = channels.find(id);
        if (it == channels.end()) {
            if (channels.size() >= kMaxChannels)
                return nullptr;
            // A named variable, because bind() keeps a pointer to the text until run().
            const QString joined = names.join(u'\n');
            addChannel.bind(1, guide).bind(2, id).bind(3, joined);
            if (addChannel.run() != SQLITE_DONE)
                return nullptr;
            it = channels.insert(id, Kept{sqlite3_last_insert_rowid(m_db)});
        } else if (named) {
            const QString joined = names.join(u'\n');
            nameChannel.bind(1, it->row).bind(2, joined).run();
        }
        return &*it;
    };

    XmltvSink sink;
    sink.channel = [&](GuideChannelEntry &&entry) { channelRow(entry.id, entry.names, true); };
    sink.programme = [&](GuideEntry &&entry) {
        Kept *channel = channelRow(entry.channel, {}, false);
        if (!channel) {
            failure = channels.size() >= kMaxChannels ? QStringLiteral("more than %1 channels").arg(kMaxChannels)
                                                      : lastError();
            sink.stopReason = failure;
            return false;
        }
        // 0 stands for no stop time and is stored as such until the whole guide is read, since the
        // next start may come later in the source.
        if (entry.stop == 0)
            channel->openEnded = true;
        else if (entry.stop > entry.start)
            channel->longest = std::max(channel->longest, entry.stop - entry.start);
        else
            return true; // ends before it starts: left out
        addProgramme.bind(1, channel->row).bind(2, entry.start).bind(3, entry.stop).bind(4, entry.title);
        addProgramme.bind(5, entry.description).bind(6, entry.category).bind(7, entry.episode);
        // A second programme with the same channel and start is ignored and still gives
        // SQLITE_DONE. Its length may already be in longest, which merely widens the searches.
        if (addProgramme.run() != SQLITE_DONE) {
            failure = lastError();
            sink.stopReason = failure;
            return false;
        }
        return true;
    };
    Xmltv::Limits storeLimits = limits;
    storeLimits.programmes = kStoredProgrammes; // the reader's own bounds what it holds in memory; nothing is held here
    result.read =
        Xmltv::readEach(source, nullptr, nowMs - kKeepBackMs, std::numeric_limits<qint64>::max(), storeLimits, sink);
    // The rollback also takes back the new guide row, so the address keeps the guide it had.
    if (result.read.cancelled || !failure.isEmpty()) {
        exec("ROLLBACK");
        result.storeError = failure;
        return result;
    }

    // A programme without a stop time runs until the next one starts; the
    // last such one has no end and goes. Then each channel's longest
    // programme, which bounds the searches by time.
    Statement closeOpen(m_db, "UPDATE programmes SET stop = COALESCE((SELECT MIN(n.start) FROM programmes n"
                              " WHERE n.channel = programmes.channel AND n.start > programmes.start), 0)"
                              " WHERE channel = ?1 AND stop = 0");
    // Programmes for which closeOpen found no successor still have stop 0. With open starts at
    // 1000 and 1600, the first becomes 1000 to 1600 and the second goes.
    Statement dropEndless(m_db, "DELETE FROM programmes WHERE channel = ?1 AND stop <= start");
    Statement longest(m_db, "UPDATE channels SET longest = COALESCE((SELECT MAX(stop - start) FROM programmes"
                            " WHERE channel = ?1), 0) WHERE id = ?1");
    Statement setLongest(m_db, "UPDATE channels SET longest = ?2 WHERE id = ?1");
    for (const Kept &channel : std::as_const(channels)) {
        // Closing, dropping and measuring run in this order, because lengths gained by closing,
        // such as the 600 above, are unknown to channel.longest. Channels without open ends use
        // the length gathered while reading, which spares a scan.
        if (channel.openEnded) {
            closeOpen.bind(1, channel.row).run();
            dropEndless.bind(1, channel.row).run();
            longest.bind(1, channel.row).run();
        } else if (channel.longest > 0) {
            setLongest.bind(1, channel.row).bind(2, channel.longest).run();
        }
    }
    // The guide's span, for the grid's width.
    Statement span(m_db, "UPDATE guides SET (first_start, last_stop) = (SELECT MIN(first), MAX(last) FROM"
                         " (SELECT (SELECT MIN(start) FROM programmes WHERE channel = c.id) AS first,"
                         " (SELECT stop FROM programmes WHERE channel = c.id ORDER BY start DESC LIMIT 1) AS last"
                         " FROM channels c WHERE c.guide = ?1)) WHERE id = ?1");
    // For a guide without programmes the values are NULL, the NOT NULL columns refuse them and
    // both stay 0, which span() leaves out.
    span.bind(1, guide).run();
    // The guide read before is gone in the same transaction.
    Statement older(m_db, "SELECT id FROM guides WHERE address = ?1 AND id < ?2");
    // The ids are gathered first, so no rows are deleted from a table still being read.
    older.bind(1, address).bind(2, guide);
    QList<qint64> replaced;
    while (older.step())
        replaced << older.integer(0);
    older.reset();
    for (qint64 id : replaced)
        removeGuide(id);
    if (!exec("COMMIT")) {
        // Copied before ROLLBACK, which could overwrite m_error.
        result.storeError = m_error;
        exec("ROLLBACK");
        return result;
    }
    result.committed = true;
    result.channels = channels.size();
    exec("PRAGMA cache_size=-2000");
    return result;
}

// Asks the addresses in order; the first guide with a programme in the range supplies the channel.
// Each list comes out sorted and without overlaps, as the search in GuideSchedule::at() needs.
GuideChannels GuideStore::window(const QStringList &addresses, const QSet<QString> &ids, qint64 fromMs,
                                 qint64 toMs) const
{
    GuideChannels out;
    if (!m_db)
        return out;
    Statement q(m_db, kWindowQuery);
    for (const QString &address : addresses) {
        const qint64 guide = guideId(address);
        if (guide == 0)
            continue;
        // Rows come channel by channel; a channel another guide gave is skipped.
        q.bind(1, guide).bind(2, fromMs).bind(3, toMs);
        QHash<QString, QList<Programme>> found;
        QString lastId;
        QList<Programme> *list = nullptr;
        while (q.step()) {
            const QString id = q.text(0);
            // The two lookups are made once per run of equal ids. list points into found and is
            // not used after another key goes in.
            if (id != lastId) {
                lastId = id;
                list = ids.contains(id) && !out.contains(id) ? &found[id] : nullptr;
            }
            if (list)
                list->append(Programme{q.integer(1), q.integer(2), q.text(3)});
        }
        for (auto it = found.begin(); it != found.end(); ++it) {
            QList<Programme> &programmes = it.value();
            // The query has no ORDER BY, so the order of starts is not promised.
            std::sort(programmes.begin(), programmes.end(),
                      [](const Programme &a, const Programme &b) { return a.start < b.start; });
            // Of 100 to 200, 150 to 250 and 200 to 300, the first and the third are kept.
            QList<Programme> &kept = out[it.key()];
            for (Programme &p : programmes)
                if (kept.isEmpty() || p.start >= kept.last().stop) // an overlap: the first stays
                    kept.append(std::move(p));
        }
        q.reset();
    }
    return out;
}

QList<StoredProgramme> GuideStore::programmes(const QStringList &addresses, const QString &channelId, qint64 fromMs,
                                              qint64 toMs) const
{
    QList<StoredProgramme> out;
    if (!m_db)
        return out;
    Statement channel(m_db, "SELECT id, longest FROM channels WHERE guide = ?1 AND xmltv_id = ?2");
    Statement q(m_db, "SELECT start, stop, title, description, category, episode FROM programmes"
                      " WHERE channel = ?1 AND start >= ?2 AND start < ?3 AND stop > ?4 ORDER BY start");
    for (const QString &address : addresses) {
        const qint64 guide = guideId(address);
        if (guide == 0)
            continue;
        channel.bind(1, guide).bind(2, channelId);
        if (!channel.step()) {
            channel.reset();
            continue;
        }
        const qint64 row = channel.integer(0), longest = channel.integer(1);
        channel.reset();
        // With fromMs 1000 and longest 300 the search begins at start 700: a programme from 750 to
        // 1050 is found, one from 750 to 900 fails the test on stop.
        q.bind(1, row).bind(2, fromMs - longest).bind(3, toMs).bind(4, fromMs);
        while (q.step()) {
            StoredProgramme p{q.integer(0), q.integer(1), q.text(2), q.text(3), q.text(4), q.text(5)};
            if (!out.isEmpty() && p.start < out.last().stop)
                continue;
            out.append(std::move(p));
        }
        q.reset();
        // The first guide with the channel settles it even when nothing lies in the range;
        // window() would go on to the next address.
        return out;
    }
    return out;
}

std::pair<qint64, qint64> GuideStore::span(const QStringList &addresses) const
{
    std::pair<qint64, qint64> out{0, 0};
    if (!m_db)
        return out;
    Statement q(m_db, "SELECT first_start, last_stop FROM guides WHERE id = (SELECT MAX(id) FROM guides"
                      " WHERE address = ?1) AND last_stop > 0");
    for (const QString &address : addresses) {
        q.bind(1, address);
        if (q.step()) {
            const qint64 first = q.integer(0), last = q.integer(1);
            // 0 means not set yet. Guides of 100 to 500 and 50 to 400 give 50 to 500.
            out.first = out.first == 0 ? first : std::min(out.first, first);
            out.second = std::max(out.second, last);
        }
        q.reset();
    }
    return out;
}

// Removes old programmes, then guides not in keep, then the oldest imports until the size fits,
// even those named in keep. The result counts guides, not programmes, and is 0 when the write lock
// cannot be had.
int GuideStore::prune(const QStringList &keep, qint64 nowMs, qint64 budgetBytes)
{
    if (!m_db || !exec("BEGIN IMMEDIATE"))
        return 0;
    int removed = 0;
    // A programme running across the cut stays: at 1000, 700 to 900 goes and 900 to 1100 stays.
    // The test on start follows from the one on stop but bounds the key range.
    Statement old(m_db, "DELETE FROM programmes WHERE channel = ?1 AND start < ?2 AND stop <= ?2");
    Statement channels(m_db, "SELECT id FROM channels");
    QList<qint64> rows;
    while (channels.step())
        rows << channels.integer(0);
    channels.reset();
    // One channel at a time, as the key begins with the channel; a search by start alone would
    // read the whole table. longest is not recomputed and may end up too large, which the searches
    // allow.
    for (qint64 row : rows)
        old.bind(1, row).bind(2, nowMs - kKeepBackMs).run();

    const QSet<QString> named(keep.cbegin(), keep.cend());
    Statement guides(m_db, "SELECT id, address FROM guides ORDER BY imported, id");
    QList<std::pair<qint64, QString>> all;
    while (guides.step())
        all.append({guides.integer(0), guides.text(1)});
    guides.reset();
    for (auto it = all.begin(); it != all.end();) {
        if (!named.contains(it->second)) {
            removeGuide(it->first);
            ++removed;
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    exec("COMMIT");
    exec("PRAGMA incremental_vacuum");
    // Past the budget: the guides imported longest ago go, the newest stays.
    while (all.size() > 1 && sizeBytes() > budgetBytes) {
        exec("BEGIN IMMEDIATE");
        removeGuide(all.takeFirst().first);
        exec("COMMIT");
        exec("PRAGMA incremental_vacuum");
        ++removed;
    }
    // Moves the WAL's pages into the database file and cuts the WAL to zero length.
    exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return removed;
}

QStringList GuideStore::addresses() const
{
    QStringList out;
    Statement q(m_db, "SELECT DISTINCT address FROM guides");
    while (q.ok() && q.step())
        out << q.text(0);
    return out;
}

qint64 GuideStore::sizeBytes() const
{
    if (!m_db)
        return 0;
    const auto pragma = [this](const char *sql) {
        Statement q(m_db, sql);
        return q.ok() && q.step() ? q.integer(0) : 0;
    };
    // 1000 pages with 200 free and 4096 bytes each count as 3,276,800. Free pages are left out, so
    // prune() sees the size fall as soon as a guide is deleted.
    return (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) * pragma("PRAGMA page_size");
}
