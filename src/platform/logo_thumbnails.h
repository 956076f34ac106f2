#pragma once
#include "base/cache_pruning.h"

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Thumbnails: copies of the channel logos at the size their rows show them, kept on
// disk beside the logos. A row whose logo has one reads it at once, on the
// GUI thread: a few kilobytes and no scaling, so the first screen of a start
// is drawn with its logos in place. Any other row asks the logo loader, which
// reads, decodes and scales on Qt's image reader thread and leaves a copy.
class LogoThumbnails : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The name LogoThumbnailProvider is registered under with the engine.
    static constexpr QLatin1StringView kProviderId{"logothumbnail"};

    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit LogoThumbnails(QObject *parent) : QObject(parent) {}
    static LogoThumbnails *create(QQmlEngine *, QJSEngine *);

    // The copies kept on disk, a few kilobytes each.
    static constexpr CachePruning::Budget kDiskBudget{64 << 20, 48 << 20};
    // The folder is trimmed again after this much has been written to it.
    static constexpr qint64 kPruneAfterBytes = 8 << 20;

    // Where the copies are kept; set before the window is loaded.
    static void setFolder(const QString &folder);
    static QString path(const QUrl &logo, const QSize &size);
    // Any thread: keeps `image` as the copy of `logo` at `size`, unless one is kept.
    static void keep(const QUrl &logo, const QSize &size, const QImage &image);

    // The image source for a row's logo of `width` x `height` pixels: its
    // copy when one is kept and `useThumbnail`, else the logo loader's.
    Q_INVOKABLE QString source(const QString &address, int width, int height, bool useThumbnail) const;
    // Whether `source` is a copy, read at once rather than in the background.
    Q_INVOKABLE bool isThumbnail(const QUrl &source) const;
};

// "image://logothumbnail/<width>x<height>/<percent-encoded address>": a kept copy.
// One that cannot be read is removed, and the row falls back to the loader.
class LogoThumbnailProvider : public QQuickImageProvider
{
public:
    LogoThumbnailProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
