#pragma once
#include <QCache>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QSet>

// Channel logos for "image://logo/<percent-encoded address>". Only a 200
// answer with a non-empty body that decodes as an image counts as loaded.
// Loaded logos are kept in memory and in a disk cache under the user's cache
// folder, so a logo shown again is not fetched again, in this run or the next.
class LogoLoader : public QObject
{
    Q_OBJECT
public:
    explicit LogoLoader(const QString &cacheFolder, QObject *parent = nullptr);
    // GUI thread. Calls done(image) with a null image on failure.
    void load(const QUrl &url, std::function<void(const QImage &)> done);

private:
    QString diskPath(const QString &key) const;

    QString m_folder;
    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_memory;
    QSet<QString> m_failed;
    QHash<QString, QList<std::function<void(const QImage &)>>> m_inFlight;
};

class LogoImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit LogoImageProvider(LogoLoader *loader) : m_loader(loader) {}
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    LogoLoader *m_loader;
};
