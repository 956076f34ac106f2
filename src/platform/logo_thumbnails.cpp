/*
 * Keeps scaled copies of logos as PNG files and hands them to QML as image addresses. source()
 * names a copy when its file exists and the logo loader otherwise; requestImage() later takes such
 * an address apart and finds the file again through path(), so the two have to agree on address
 * and size. keep() adds files and counts the bytes written to decide when to prune. They share one
 * folder, and while it is unset keep() writes nothing and source() names the loader.
 */
#include "logo_thumbnails.h"

#include "base/cache_pruning.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QJSEngine>
#include <QThreadPool>
#include <atomic>

namespace {
// Has no lock, so setFolder() must be done before other threads call keep() or path().
QString &folder()
{
    static QString path;
    return path;
}
} // namespace

LogoThumbnails *LogoThumbnails::create(QQmlEngine *, QJSEngine *)
{
    static LogoThumbnails *thumbnails = new LogoThumbnails(nullptr);
    // Otherwise the QML engine could take ownership and delete an object the static pointer still
    // refers to.
    QJSEngine::setObjectOwnership(thumbnails, QJSEngine::CppOwnership);
    return thumbnails;
}

void LogoThumbnails::setFolder(const QString &path)
{
    QDir().mkpath(path);
    folder() = path;
}

QString LogoThumbnails::path(const QUrl &logo, const QSize &size)
{
    // The hash makes a fixed-length name without slashes from an address of any form. At 64 by 36
    // pixels the file is 40 hex digits followed by "-64x36.png", so each size of a logo has its
    // own file.
    const QByteArray key = QCryptographicHash::hash(logo.toString().toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder() + u'/' + QString::fromLatin1(key) +
           QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
}

void LogoThumbnails::keep(const QUrl &logo, const QSize &size, const QImage &image)
{
    if (folder().isEmpty() || image.isNull() || !size.isValid() || size.isEmpty())
        return;
    const QString target = path(logo, size);
    if (QFile::exists(target))
        return;
    // Written whole under another name first: a copy cut short by a crash
    // is never read. No flush to the disk; a copy lost is made again.
    const QString part = target + QStringLiteral(".part");
    QImageWriter writer(part, "png");
    // QFile::rename() does not overwrite: if the target has appeared since the check above, this
    // fails and the part file is removed.
    if (!writer.write(image) || !QFile::rename(part, target)) {
        QFile::remove(part);
        return;
    }
    // Trimmed at start, and again every so often in a long run (on a pool
    // thread: this is the image reader's).
    static std::atomic<qint64> writtenSincePrune{0};
    // fetch_add() returns the count before this file was added, so the write that crosses 8 MiB
    // does not prune; the next one does.
    if (writtenSincePrune.fetch_add(QFileInfo(target).size()) < kPruneAfterBytes)
        return;
    writtenSincePrune = 0;
    // The folder is copied into the lambda, so the pool thread does not read the shared string.
    QThreadPool::globalInstance()->start([dir = folder()] { CachePruning::prune(dir, kDiskBudget); });
}

QString LogoThumbnails::source(const QString &address, int width, int height, bool useThumbnail) const
{
    // Encoding also covers the slashes in the address, leaving the one after the size as the first
    // for requestImage() to split at.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(address));
    if (useThumbnail && width > 0 && height > 0 && !folder().isEmpty() &&
        QFile::exists(path(QUrl(address), QSize(width, height))))
        return QStringLiteral("image://%1/%2x%3/").arg(kProviderId).arg(width).arg(height) + encoded;
    return QStringLiteral("image://logo/") + encoded;
}

bool LogoThumbnails::isThumbnail(const QUrl &source) const
{
    return source.scheme() == u"image" && source.host() == kProviderId;
}

QImage LogoThumbnailProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    const qsizetype slash = id.indexOf(u'/');
    // For "40x30/http..." the slash is at 5 and the parts are 40 and 30. Without a slash the text
    // is empty, value() supplies empty strings and both numbers become 0.
    const QStringList wh = id.left(std::max<qsizetype>(slash, 0)).split(u'x');
    const QSize thumbnailSize(wh.value(0).toInt(), wh.value(1).toInt());
    if (slash < 0 || thumbnailSize.isEmpty())
        return {};
    const QUrl logo(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()));
    const QString file = LogoThumbnails::path(logo, thumbnailSize);
    QFile stored(file);
    QImageReader reader(&stored, "png");
    QImage image;
    // A copy is never larger than its row; anything else is not one of ours.
    if (reader.size().isValid() && reader.size().width() <= thumbnailSize.width() &&
        reader.size().height() <= thumbnailSize.height())
        image = reader.read();
    // A file that is too large or does not decode ends here too. Once it is removed, source()
    // finds no copy and names the loader.
    if (image.isNull())
        QFile::remove(file);
    else
        CachePruning::markUsed(stored);
    *size = image.size();
    return image;
}
