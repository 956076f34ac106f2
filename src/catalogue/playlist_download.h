#pragma once
#include "base/reply_limits.h"
#include "catalogue/list_copies.h"
#include "playlist/m3u_parser.h"
#include "playlist/string_pool.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

struct PlaylistResult
{
    std::optional<PlaylistItems> items; // absent when the download failed
    QString error;                      // reason phrase or connection error
    QString userMessage;                // what to tell the user instead of the usual words; empty: those
    int httpStatus = 0;                 // the final answer's status; 0 when none came
    StreamHeadersList headers;          // the HTTP headers entries ask for, by address
    GuideRefs guide;                    // the programme guide's addresses and channel ids
    bool ok() const { return items.has_value(); }
    // A user agent every stream of the list opens with, unless its entry
    // names its own (a source's own user agent).
    void giveStreamsUserAgent(const QString &userAgent);
};

// A refresh of a list whose last good copy is kept (ListCopies): how it
// ended, and what the caller shows.
struct ListRefresh
{
    enum class Outcome {
        Replaced, // a new list arrived and was read; it is now the copy
        Current,  // the server said the copy is current (304); no list came
        Offline,  // no new list (no answer, an error, or a body that does not read); the copy stays
        Failed,   // no new list and no copy
    };
    Outcome outcome = Outcome::Failed;
    PlaylistResult playlist; // Replaced: the new list; Offline, Failed: the error and status
    QDateTime copyTime;      // when the server last sent or confirmed the copy; null when there is none
};

// A kept copy, read and parsed.
struct PlaylistCopy
{
    PlaylistResult playlist;
    QDateTime fetchedAt; // when the server last sent or confirmed it
};

// Downloads and parses playlists on the thread it lives in (PlaylistLoader's
// worker): GET with a JSON content-type header, the limits of kLimits, at
// most three redirects, no proxy, the platform's certificate checks.
class PlaylistDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 3;
    static constexpr qint64 kReadBufferSize = 256 * 1024;
    static constexpr qint64 kProgressStep = 1024 * 1024; // bytes between two progress reports
    // Far above any real playlist (the largest known is 15 MB); a larger
    // answer fails like a broken download instead of exhausting memory.
    static constexpr qint64 kLargestBody = 256 * 1024 * 1024;
    // 5 s to connect and for the head; then no more than 15 s without a
    // byte and 2 minutes in all (15 MB take seconds on a slow line).
    static constexpr ReadLimits kLimits{kTimeoutMs, kTimeoutMs, 15'000, 120'000, kLargestBody};

    // Called on this object's thread with each finished download's number
    // and result, also for downloads cut off because this object is freed.
    // A plain download's outcome is Replaced or Failed; a copy read's
    // Current or Failed.
    using Delivery = std::function<void(quint64 id, ListRefresh result)>;
    // Called on this object's thread as an answer's body arrives: the
    // address asked for, bytes received, and the total (-1 when the server
    // does not say, or the bytes counted are not those it announced).
    using Progress = std::function<void(const QString &url, qint64 received, qint64 total)>;
    explicit PlaylistDownloader(Delivery deliver, Progress progress = {});
    // Aborts the downloads still running; they are delivered as failures.
    ~PlaylistDownloader() override;

    // Starts download `id`, with `userAgent` when not empty; call on this object's thread.
    void start(quint64 id, const QString &url, const QString &userAgent = QString());
    // Starts download `id` of `url`, conditional on the copy kept under
    // `key`; a list that reads replaces the copy once it is delivered.
    void startRefresh(quint64 id, const QString &url, const QString &key, const QString &userAgent = QString());
    // Reads and parses the copy kept under `key` now, and delivers it as `id`.
    void readCopy(quint64 id, const QString &key);
    // Where copies are kept (ListCopies::defaultFolder() unless set).
    void setCopyFolder(const QString &folder);
    // Ends the downloads of `url` still running; they end as failed ones.
    void cancel(const QString &url);
    void forgetCopy(const QString &key) { copies().remove(key); }

private:
    // One answer as it came: a body to read, or why there is none.
    struct Answer
    {
        QByteArray body;
        QByteArray contentType;
        ListValidators validators;
        int status = 0;
        QString error;         // why it is not complete (may be empty: a status without a reason)
        bool complete = false; // a 2xx answer whose whole body arrived
    };

    QCoro::Task<> download(quint64 id, QString url, QString userAgent);
    QCoro::Task<> refreshDownload(quint64 id, QString url, QString key, QString userAgent);
    QCoro::Task<PlaylistResult> fetch(QString url, QString userAgent);
    QCoro::Task<ListRefresh> refresh(QString url, QString key, QString userAgent, Answer *kept);
    QCoro::Task<Answer> receive(QNetworkRequest request);
    static QNetworkRequest playlistRequest(const QString &url, const QString &userAgent = QString());
    void ensureNetwork();
    ListCopies &copies();
    // Decodes and parses, freeing the answer's bytes before returning.
    static std::optional<PlaylistItems> parseBody(QByteArray body, const QByteArray &contentType, StringPool *pool,
                                                  QString *error, StreamHeadersList *headers, GuideRefs *guide);

    Delivery m_deliver;
    Progress m_progress;
    QNetworkAccessManager *m_network = nullptr; // made on first use, on this object's thread
    StringPool m_pool;                          // shared texts across every playlist of the run
    std::optional<ListCopies> m_copies;         // made on first use
};

// A gzip-compressed body inflated in place, up to PlaylistDownloader's
// largest body; a plain one is left as it is. False, with why, when a
// compressed body does not inflate.
bool inflateIfCompressed(QByteArray *body, QString *error);
