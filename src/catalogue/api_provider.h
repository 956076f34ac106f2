#pragma once
#include "catalogue/m3u_parser.h"
#include "catalogue/string_pool.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

struct PlaylistResult
{
    std::optional<PlaylistItems> items; // absent when the download failed
    QString error;                      // reason phrase or connection error
    StreamHeadersList headers;          // the HTTP headers entries ask for, by address
    GuideRefs guide;                    // the programme guide's addresses and channel ids
    bool ok() const { return items.has_value(); }
};

// The playlist HTTP client: GET with a JSON content-type header, 5-second
// limits on connecting and on waiting for the response head, at most three
// redirects, no proxy, the platform's certificate checks.
class ApiProvider : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr int kMaxRedirects = 3;
    static constexpr qint64 kReadBufferSize = 256 * 1024;
    // Far above any real playlist (the largest known is 15 MB); a larger
    // answer fails like a broken download instead of exhausting memory.
    static constexpr qint64 kLargestBody = 256 * 1024 * 1024;

    explicit ApiProvider(QObject *parent = nullptr);
    QCoro::Task<PlaylistResult> fetchPlaylist(QString url);

private:
    // Decodes and parses, freeing the answer's bytes and text before returning.
    static std::optional<PlaylistItems> parseBody(QByteArray body, const QByteArray &contentType, StringPool *pool,
                                                  QString *error, StreamHeadersList *headers, GuideRefs *guide);

    QNetworkAccessManager m_network;
    StringPool m_pool; // shared texts across every playlist of the run
};
