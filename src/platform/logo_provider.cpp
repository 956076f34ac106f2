#include "logo_provider.h"

#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickTextureFactory>

LogoLoader::LogoLoader(const QString &cacheFolder, QObject *parent) : QObject(parent)
{
    auto *disk = new QNetworkDiskCache(&m_network);
    disk->setCacheDirectory(cacheFolder);
    disk->setMaximumCacheSize(200 * 1024 * 1024);
    m_network.setCache(disk);
    m_memory.setMaxCost(64 * 1024 * 1024);
}

void LogoLoader::load(const QUrl &url, std::function<void(const QImage &)> done)
{
    const QString key = url.toString();
    if (QImage *hit = m_memory.object(key)) {
        done(*hit);
        return;
    }
    if (m_failed.contains(key) || !url.isValid() || url.scheme().isEmpty()) {
        done(QImage());
        return;
    }
    QNetworkRequest request(url);
    // A logo once stored is used again as it is, without asking the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, done] {
        reply->deleteLater();
        if (!reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
            ++m_fetches;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        QImage image;
        if (status == 200 && !body.isEmpty())
            image.loadFromData(body);
        if (image.isNull()) {
            m_failed.insert(key);
            if (auto *cache = m_network.cache())
                cache->remove(reply->url());
        } else {
            m_memory.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
        }
        done(image);
    });
}

namespace {
class LogoResponse : public QQuickImageResponse
{
public:
    void finish(const QImage &image, const QSize &requested)
    {
        if (image.isNull()) {
            m_error = QStringLiteral("logo could not be loaded");
        } else {
            m_image = requested.isValid() && !requested.isEmpty()
                          ? image.scaled(requested.boundedTo(image.size()), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation)
                          : image;
        }
        emit finished();
    }
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    QImage m_image;
    QString m_error;
};
} // namespace

QQuickImageResponse *LogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new LogoResponse;
    QPointer<LogoResponse> guard(response);
    const QUrl url(QUrl::fromPercentEncoding(id.toUtf8()));
    QMetaObject::invokeMethod(m_loader, [loader = m_loader, url, guard, requestedSize] {
        loader->load(url, [guard, requestedSize](const QImage &image) {
            if (guard)
                guard->finish(image, requestedSize);
        });
    }, Qt::QueuedConnection);
    return response;
}
