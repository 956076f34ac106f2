#include "video_item.h"

#include "player/video_surface.h"

#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QQuickWindow>

VideoItem::VideoItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void VideoItem::setSurface(VideoSurface *surface)
{
    if (m_surface == surface)
        return;
    if (m_surface)
        disconnect(m_surface, nullptr, this, nullptr);
    m_surface = surface;
    if (surface) {
        connect(surface, &VideoSurface::frameReady, this, &QQuickItem::update);
        connect(surface, &VideoSurface::textureChanged, this, &QQuickItem::update);
    }
    update();
    emit surfaceChanged();
}

void VideoItem::setPictureVisible(bool v)
{
    if (m_pictureVisible == v)
        return;
    m_pictureVisible = v;
    update();
    emit pictureVisibleChanged();
}

QSGNode *VideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Root: a black rectangle over the whole item; child: the picture.
    auto *background = static_cast<QSGRectangleNode *>(old);
    if (!background) {
        background = window()->createRectangleNode();
        background->setColor(Qt::black);
    }
    background->setRect(boundingRect());

    QSGTexture *texture = m_surface ? m_surface->texture() : nullptr;
    const QRect picture = m_surface ? m_surface->pictureRect() : QRect();
    const bool show = texture && m_pictureVisible && !m_surface->isDisposed() && picture.width() > 1 &&
                      picture.height() > 1 && width() > 0 && height() > 0;

    auto *image = static_cast<QSGImageNode *>(background->firstChild());
    if (!show) {
        if (image) {
            background->removeChildNode(image);
            delete image;
        }
        return background;
    }
    if (!image) {
        image = window()->createImageNode();
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Linear);
        background->appendChildNode(image);
    }
    image->setTexture(texture);
    image->setSourceRect(QRectF(picture));
    const double scale = std::min(width() / picture.width(), height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    image->setRect(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    image->markDirty(QSGNode::DirtyMaterial);
    return background;
}
