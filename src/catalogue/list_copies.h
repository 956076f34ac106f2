#pragma once
#include "base/cache_pruning.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// What a server said about the list it sent, to ask it later whether the
// list changed (If-None-Match, If-Modified-Since).
struct ListValidators
{
    QByteArray etag;
    QByteArray lastModified;
    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty(); }
};

// A kept copy without its body: enough to ask the server for a newer one.
struct ListCopyInfo
{
    ListValidators validators;
    QByteArray contentType; // as the server labelled the body: its charset decides how it reads
    QDateTime fetchedAt;    // when the server last sent or confirmed it
    qint64 plainSize = 0;
};

struct ListCopy
{
    ListCopyInfo info;
    QByteArray body; // the answer's bytes, as the server sent them
};

// The last good copy of every list, keyed by its address (or a source's id),
// in a folder of the cache: per key, the body gzip-compressed
// ("<sha1 of key>.body.gz") and beside it what the server said of it
// ("<sha1 of key>.json": key, validators, content type, time, sizes, CRC).
// Both are written whole or not at all (QSaveFile), the body first; a copy
// whose two files do not match (a write cut off between them), or whose
// body is damaged or cut short, is ignored and removed. The folder is kept
// within kDiskBudget, the least recently used copies going first.
//
// Not thread-safe: one object per thread (the playlists thread's downloader
// holds one). `prune` may run anywhere.
class ListCopies
{
public:
    // A copy of the largest playlist answer (256 MB) is far above any list;
    // 500,000 entries take about 15 MB compressed.
    static constexpr CachePruning::Budget kDiskBudget{256ll << 20, 192ll << 20};
    static constexpr qint64 kLargestBody = 256ll << 20;

    explicit ListCopies(QString folder);
    // "<cache folder>/lists".
    static QString defaultFolder();
    const QString &folder() const { return m_folder; }
    void setBudget(CachePruning::Budget budget) { m_budget = budget; }

    // The copy's description when both its files are there and agree on
    // the body's size and checksum; reads a few bytes, not the body.
    std::optional<ListCopyInfo> info(const QString &key) const;
    // The whole copy, inflated and checked; marks it used. A copy that
    // cannot be read whole is removed.
    std::optional<ListCopy> read(const QString &key) const;
    // Keeps `body` as the copy of `key`, replacing the one before; then
    // trims the folder to its budget. False when it could not be written or
    // would not fit in the budget; the copy before then stays, with its
    // own validators and time.
    bool store(const QString &key, const QByteArray &body, const QByteArray &contentType,
               const ListValidators &validators, const QDateTime &fetchedAt) const;
    // The server said the copy is current (304): its time becomes `at`.
    bool confirm(const QString &key, const QDateTime &at) const;
    void remove(const QString &key) const;

    // Any thread: trims `folder` to `budget`, then removes what an
    // interrupted write or an earlier pruning left without its partner.
    static qint64 prune(const QString &folder, CachePruning::Budget budget);

    QString bodyPath(const QString &key) const;
    QString metaPath(const QString &key) const;

private:
    struct Meta;
    std::optional<Meta> readMeta(const QString &key) const;
    bool writeMeta(const Meta &meta) const;

    QString m_folder;
    CachePruning::Budget m_budget = kDiskBudget;
};
