#pragma once
#include "base/reply_limits.h"
#include "playlist/m3u_parser.h"
#include "playlist/string_pool.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>

class QNetworkAccessManager;

struct PlaylistResult
{
    std::optional<PlaylistItems> items; // absent when the download failed
    QString error;                      // reason phrase or connection error
    int httpStatus = 0;                 // the final answer's status; 0 when none came
    StreamHeadersList headers;          // the HTTP headers entries ask for, by address
    GuideRefs guide;                    // the programme guide's addresses and channel ids
    bool ok() const { return items.has_value(); }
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
    // Far above any real playlist (the largest known is 15 MB); a larger
    // answer fails like a broken download instead of exhausting memory.
    static constexpr qint64 kLargestBody = 256 * 1024 * 1024;
    // 5 s to connect and for the head; then no more than 15 s without a
    // byte and 2 minutes in all (15 MB take seconds on a slow line).
    static constexpr ReadLimits kLimits{kTimeoutMs, kTimeoutMs, 15'000, 120'000, kLargestBody};

    // Called on this object's thread with each finished download's number
    // and result, also for downloads cut off because this object is freed.
    using Delivery = std::function<void(quint64 id, PlaylistResult result)>;
    explicit PlaylistDownloader(Delivery deliver);
    // Aborts the downloads still running; they are delivered as failures.
    ~PlaylistDownloader() override;

    // Starts download `id`; call on this object's thread.
    void start(quint64 id, const QString &url);

private:
    QCoro::Task<> download(quint64 id, QString url);
    QCoro::Task<PlaylistResult> fetch(QString url);
    // Decodes and parses, freeing the answer's bytes before returning.
    static std::optional<PlaylistItems> parseBody(QByteArray body, const QByteArray &contentType, StringPool *pool,
                                                  QString *error, StreamHeadersList *headers, GuideRefs *guide);

    Delivery m_deliver;
    QNetworkAccessManager *m_network = nullptr; // made on first use, on this object's thread
    StringPool m_pool;                          // shared texts across every playlist of the run
};
