#include "video_item.h"

#include "base/assign_if_changed.h"
#include "player/video_surface.h"

#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QQuickWindow>

VideoItem::VideoItem(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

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
    if (!assignIfChanged(m_pictureVisible, v))
        return;
    update();
    emit pictureVisibleChanged();
}

namespace {
// The item's node: black over the whole item, the picture on top. It owns the
// buffer its picture draws, so that buffer outlives the drawing even when the
// surface has moved on to a new one (the item may not be synchronised in the
// frame that replaced it).
class PictureNode : public QSGNode
{
public:
    ~PictureNode() override
    {
        // The image goes before the buffer whose texture it points at.
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }
    QSGRectangleNode *background = nullptr;
    QSGImageNode *image = nullptr;
    std::shared_ptr<VideoFrameBuffer> buffer;
};
} // namespace

QSGNode *VideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<PictureNode *>(old);
    if (!root) {
        root = new PictureNode;
        root->background = window()->createRectangleNode();
        root->background->setColor(Qt::black);
        root->appendChildNode(root->background);
    }
    root->background->setRect(boundingRect());

    // The picture rectangle comes with the buffer: the surface's published
    // one may still describe the previous size.
    std::shared_ptr<VideoFrameBuffer> buffer = m_surface ? m_surface->buffer() : nullptr;
    const QRect picture = buffer ? buffer->picture : QRect();
    const bool show =
        buffer && m_pictureVisible && picture.width() > 1 && picture.height() > 1 && width() > 0 && height() > 0;
    if (!show) {
        if (root->image) {
            root->removeChildNode(root->image);
            delete root->image;
            root->image = nullptr;
        }
        root->buffer.reset();
        return root;
    }
    if (!root->image) {
        root->image = window()->createImageNode();
        root->image->setOwnsTexture(false);
        root->image->setFiltering(QSGTexture::Linear);
        root->appendChildNode(root->image);
    }
    root->image->setTexture(buffer->texture.get());
    root->image->setSourceRect(QRectF(picture));
    const double scale = std::min(width() / picture.width(), height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    root->image->setRect(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    root->image->markDirty(QSGNode::DirtyMaterial);
    root->buffer = std::move(buffer); // the previous one may be freed now: nothing draws it
    return root;
}
