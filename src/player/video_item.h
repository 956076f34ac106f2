#pragma once
#include <QPointer>
#include <QQuickItem>

class VideoSurface;
Q_MOC_INCLUDE("player/video_surface.h")

// Draws a VideoSurface's texture scaled to fit inside the item and centred,
// on black. Black alone while the picture is not visible, and for a picture
// rectangle no larger than one pixel.
class VideoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(VideoSurface *surface READ surface WRITE setSurface NOTIFY surfaceChanged FINAL)
    Q_PROPERTY(bool pictureVisible READ pictureVisible WRITE setPictureVisible NOTIFY pictureVisibleChanged FINAL)
public:
    explicit VideoItem(QQuickItem *parent = nullptr);
    VideoSurface *surface() const { return m_surface; }
    void setSurface(VideoSurface *surface);
    bool pictureVisible() const { return m_pictureVisible; }
    void setPictureVisible(bool v);

signals:
    void surfaceChanged();
    void pictureVisibleChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<VideoSurface> m_surface;
    bool m_pictureVisible = false;
};
