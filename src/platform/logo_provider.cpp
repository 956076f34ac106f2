#include "logo_provider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickTextureFactory>

LogoLoader::LogoLoader(const QString &cacheFolder, QObject *parent) : QObject(parent), m_folder(cacheFolder)
{
    QDir().mkpath(cacheFolder);
    m_memory.setMaxCost(64 * 1024 * 1024);
}

// A loaded logo's bytes are kept in a file named after its address, whatever
// caching headers its server sends: logo servers often send none.
QString LogoLoader::diskPath(const QString &key) const
{
    return m_folder + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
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
    QFile stored(diskPath(key));
    if (stored.open(QIODevice::ReadOnly)) {
        QImage image;
        if (image.loadFromData(stored.readAll())) {
            m_memory.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
            done(image);
            return;
        }
    }
    // One fetch per address, however many rows ask for it meanwhile.
    auto waiting = m_inFlight.find(key);
    if (waiting != m_inFlight.end()) {
        waiting->append(std::move(done));
        return;
    }
    m_inFlight.insert(key, {std::move(done)});
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        QImage image;
        if (status == 200 && !body.isEmpty())
            image.loadFromData(body);
        if (image.isNull()) {
            m_failed.insert(key);
        } else {
            QSaveFile file(diskPath(key));
            if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
                file.commit(); // a failure only means fetching it again next time
            m_memory.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
        }
        for (const auto &callback : m_inFlight.take(key))
            callback(image);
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
