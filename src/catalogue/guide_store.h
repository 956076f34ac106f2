#pragma once
#include "catalogue/xmltv_reader.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;
class QIODevice;

// A programme as the guide grid shows it; times in ms since the epoch (UTC).
struct StoredProgramme
{
    qint64 start = 0;
    qint64 stop = 0;
    QString title, description, category, episode;
    bool operator==(const StoredProgramme &) const = default;
};

// The programme guides on disk: one SQLite file in the cache folder holding
// every guide's programmes from a week back to the end of its data, so a
// start shows the guide at once and a guide of millions of programmes costs
// no memory. One object is one connection, used on one thread; each thread
// opens its own. Writes go through the write-ahead log, so a reader never
// waits for an import and sees either the guide before it or the one after.
class GuideStore
{
public:
    static constexpr qint64 kKeepBackMs = 7ll * 24 * 3600 * 1000; // for programmes already shown (catch-up)
    // The file's size: past it, the guides imported longest ago go first.
    static constexpr qint64 kBudgetBytes = 1024ll << 20;
    static constexpr int kSchemaVersion = 2;
    // The plain text an import reads at most: a guide of every channel of a
    // provider for two weeks runs past a gigabyte, and costs only disk here.
    static constexpr qint64 kLargestPlainBytes = qint64(4) << 30;

    // Where the store of a cache folder lives: a folder of its own, which
    // the pruning of the downloaded guides beside it leaves alone.
    static QString pathIn(const QString &cacheFolder);

    explicit GuideStore(const QString &path);
    ~GuideStore();
    GuideStore(const GuideStore &) = delete;
    GuideStore &operator=(const GuideStore &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    QString error() const { return m_error; }

    struct Import
    {
        XmltvResult read;       // what the reader said (faults, warnings, cancelled)
        qint64 channels = 0;    // channels of the guide kept
        bool committed = false; // the guide's programmes were replaced
        QString storeError;     // the store refused (disk full, damaged file)
    };
    // Reads a guide (plain or gzip) and replaces the programmes stored for
    // `address` with it, in one transaction: readers see the old guide until
    // the new one is complete. A guide that breaks off keeps what was read
    // before the fault, as the reader does; a cancelled read changes nothing.
    Import import(const QString &address, qint64 version, QIODevice *source, qint64 nowMs, const Xmltv::Limits &limits);
    // The version the last import of `address` was given; 0 when none is stored.
    qint64 version(const QString &address) const;

    // Each channel of `ids` with the programmes that overlap [fromMs, toMs),
    // sorted and not overlapping, from the first guide of `addresses` that
    // has any for it there (as the schedule wants them).
    GuideChannels window(const QStringList &addresses, const QSet<QString> &ids, qint64 fromMs, qint64 toMs) const;
    // One channel's programmes overlapping [fromMs, toMs), with their details,
    // from the first guide of `addresses` that lists the channel.
    QList<StoredProgramme> programmes(const QStringList &addresses, const QString &channelId, qint64 fromMs,
                                      qint64 toMs) const;
    // The earliest start and the latest stop of the guides of `addresses`; {0, 0} when empty.
    std::pair<qint64, qint64> span(const QStringList &addresses) const;

    // Removes programmes that ended more than kKeepBackMs before `nowMs`, the
    // guides not in `keep`, then the guides imported longest ago while the
    // file is larger than `budgetBytes`, and gives the space back; returns
    // the guides removed.
    int prune(const QStringList &keep, qint64 nowMs, qint64 budgetBytes = kBudgetBytes);
    // Every guide address stored.
    QStringList addresses() const;
    // The bytes the store's pages hold (its file without the free pages).
    qint64 sizeBytes() const;

private:
    bool open(const QString &path);
    bool exec(const char *sql);
    qint64 guideId(const QString &address) const;
    void removeGuide(qint64 id);
    QString lastError() const;

    sqlite3 *m_db = nullptr;
    QString m_error;
};
