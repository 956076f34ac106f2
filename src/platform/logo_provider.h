#pragma once
#include "base/cache_pruning.h"
#include "base/reply_limits.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QSet>
#include <QUrl>
#include <memory>

class LogoResponse;

// One row's wait for a logo. Qt's image reader thread starts it, the loader
// answers it on the GUI thread, and a row scrolled away cancels it from the
// reader thread; whichever comes first wins.
class LogoWait
{
public:
    explicit LogoWait(LogoResponse *response) : m_response(response) {}
    // GUI thread. Hands over the logo's bytes (empty: there is none).
    void deliver(const QByteArray &bytes);
    // Reader thread. True if the wait was still open.
    bool close();
    bool isOpen();

private:
    QMutex m_mutex;
    LogoResponse *m_response;
};
using LogoWaitPtr = std::shared_ptr<LogoWait>;

// Channel logos for "image://logo/<percent-encoded address>". Only a 200
// answer with a non-empty body that decodes as an image counts as loaded.
// Loaded logos are kept in memory and in a disk cache under the user's cache
// folder, so a logo shown again is not fetched again, in this run or the next.
// The loader only moves bytes; decoding and scaling happen in Qt's image
// reader thread, so a list full of large logos scrolls without stalls.
class LogoLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kLargestLogo = 8 * 1024 * 1024;
    // Wider or taller than this, an image is no logo: refused before decoding.
    static constexpr int kLargestSide = 4096;
    // 10 s to connect, for the head and between bytes, 30 s in all.
    static constexpr ReadLimits kLimits{10'000, 10'000, 10'000, 30'000, kLargestLogo};
    // Fetches handed to the network at once per server, as many as Qt opens
    // connections to one server. The rest wait here, where no clock runs: a
    // logo queued behind slow ones is not timed out before it was even sent.
    static constexpr int kFetchesPerServer = 6;
    // The disk cache is trimmed again after this much has been written to it.
    static constexpr qint64 kPruneAfterBytes = 32 << 20;
    // The logos kept on disk: thousands of them, mostly tens of kilobytes.
    static constexpr CachePruning::Budget kDiskBudget{256 << 20, 192 << 20};

    explicit LogoLoader(const QString &cacheFolder, QObject *parent = nullptr);
    // GUI thread: answers the wait at once from the caches, or when the fetch ends.
    void load(const QUrl &url, const LogoWaitPtr &wait);
    // GUI thread: a row no longer wants the logo.
    void cancel(const QUrl &url, const LogoWaitPtr &wait);
    // GUI thread: bytes that passed the checks but did not decode.
    void forget(const QUrl &url);
    // Any thread: the logo's bytes from the disk cache, or nothing.
    QByteArray storedBytes(const QUrl &url) const;
    // Only http and https addresses with a host are fetched or looked up.
    static bool isFetchable(const QUrl &url);

private:
    struct Fetch
    {
        class QNetworkReply *reply = nullptr; // none while it waits for its turn
        QList<LogoWaitPtr> waits;
        bool sent = false;
    };
    QString diskPath(const QString &key) const;
    static QString serverOf(const QUrl &url);
    void send(const QString &key);
    void startWaiting(const QString &server);
    void finished(QNetworkReply *reply, const QString &key);
    void keptOnDisk(qint64 bytes);

    QString m_folder;
    QNetworkAccessManager m_network;
    QCache<QString, QByteArray> m_memory;
    QSet<QString> m_failed;
    QHash<QString, Fetch> m_inFlight;      // by address, sent or waiting for its turn
    QHash<QString, int> m_sentTo;          // fetches handed to the network, by server
    QHash<QString, QStringList> m_waiting; // addresses waiting for their turn, by server, oldest first
    qint64 m_writtenSincePrune = 0;
};

// Decodes a logo no larger than LogoLoader::kLargestSide on either side,
// scaled down to fit `want` (when valid) as it is decoded; null otherwise.
QImage decodeLogo(const QByteArray &bytes, const QSize &want);

class LogoImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit LogoImageProvider(LogoLoader *loader) : m_loader(loader) {}
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    LogoLoader *m_loader;
};

// Lives in Qt's image reader thread, which also reads its result.
class LogoResponse : public QQuickImageResponse
{
public:
    LogoResponse(LogoLoader *loader, const QUrl &url, const QSize &requestedSize);
    ~LogoResponse() override;
    const LogoWaitPtr &wait() const { return m_wait; }

    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    void cancel() override;

private:
    friend class LogoWait;
    void decodeOnce() const;

    LogoLoader *m_loader;
    const QUrl m_url;
    const QSize m_requestedSize;
    LogoWaitPtr m_wait;
    QByteArray m_bytes; // written before finished() is emitted, read after
    mutable bool m_decoded = false;
    mutable QImage m_image;
};
