#pragma once
#include "base/cache_pruning.h"
#include "base/reply_limits.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

// Where a guide's body is on disk after a fetch; `error` says why the last
// download failed (the body of an earlier one may still be there).
struct GuideFile
{
    QString path;  // empty: no guide
    QString error; // empty: fresh from the server or the cache
    bool downloaded = false;
};

// Guides as downloaded (compressed or not), one file per address in a
// folder of the cache, with the server's validators beside it. A guide
// younger than twelve hours is used as it is; an older one is asked for
// again with If-None-Match / If-Modified-Since, and a 304 keeps it. When the
// server fails, an older copy is still used: its programmes are read by
// time, so an out-of-date guide shows what it knows and nothing past it.
class GuideCache : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxAgeMs = 12 * 3600 * 1000;
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 3;
    // Like the playlists' limit: far above a real guide (a country's runs to tens of MB).
    static constexpr qint64 kLargestBody = 256 * 1024 * 1024;
    // 5 s to connect and for the head; then at most 30 s without a byte and
    // 5 minutes in all: a guide is tens of megabytes, read in the background.
    static constexpr ReadLimits kLimits{kTimeoutMs, kTimeoutMs, 30'000, 300'000, kLargestBody};

    // The folder's size, and how long a guide no playlist of the run names
    // is kept (another run may show the playlists that name it).
    static constexpr CachePruning::Budget kDiskBudget{1024ll << 20, 768ll << 20};
    static constexpr qint64 kUnnamedKeptMs = 14ll * 24 * 3600 * 1000;

    explicit GuideCache(QString folder, QObject *parent = nullptr);
    // Any thread: removes the guides of addresses not in `named` unused for
    // kUnnamedKeptMs, then trims the folder to kDiskBudget; returns the bytes removed.
    static qint64 prune(const QString &folder, const QStringList &named);
    QCoro::Task<GuideFile> fetch(QString url);
    void setMaxAge(qint64 ms) { m_maxAgeMs = ms; } // 0: ask the server every time

    QString bodyPath(const QString &url) const { return bodyPathIn(m_folder, url); }
    static QString bodyPathIn(const QString &folder, const QString &url);
    // When the body kept for `url` was written (a 304 keeps it); 0 when none is kept.
    qint64 bodyVersion(const QString &url) const;
    // The time of the last download or revalidation, or null.
    QDateTime checkedAt(const QString &url) const;

private:
    struct Validators
    {
        QByteArray etag, lastModified;
        qint64 checkedAt = 0;
        qint64 bodyAt = 0;
    };
    Validators readValidators(const QString &url) const;
    void writeValidators(const QString &url, const Validators &v) const;
    QString metaPath(const QString &url) const;

    QString m_folder;
    qint64 m_maxAgeMs = kMaxAgeMs;
    QNetworkAccessManager m_network;
};
