#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include "base/notifier.h"
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

struct mpv_handle;
class MediaPlayer;
class QOpenGLFramebufferObject;
class QQuickWindow;
class QSGTexture;

// One picture buffer: the framebuffer libmpv renders into and the scene
// graph's texture over it. The surface owns the current one; every node
// drawing a buffer owns it too, so a buffer replaced after a size change
// lives until the last view has moved on. Freed on the render thread.
struct VideoFrameBuffer
{
    VideoFrameBuffer();
    ~VideoFrameBuffer();
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    std::unique_ptr<QSGTexture> texture; // after fbo: destroyed first
    QRect picture;                       // where the picture is, in the texture
};

// The picture output of a player: libmpv renders its frames through the
// render API, on Qt Quick's render thread, into a buffer of the video's
// display size; video views draw that buffer scaled to fit.
class VideoSurface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 textureId READ textureId NOTIFY textureChanged FINAL)
    Q_PROPERTY(QRect pictureRect READ pictureRect NOTIFY textureChanged FINAL)
public:
    // Attaches a surface to the player (the existing one if it has one).
    // Returns nullptr when the output cannot be created; the player's attach
    // gate opens either way.
    static QCoro::Task<VideoSurface *> create(MediaPlayer *player, QQuickWindow *window, bool hardwareAcceleration,
                                              std::optional<QSize> fixedSize = {});
    ~VideoSurface() override;

    // The picture buffer for a display size the stream reports: at most
    // largestSide on either side, scaled down whole when larger; 16x16 for
    // a size that is not one.
    static QSize bufferSize(QSize display, int largestSide);

    quint32 textureId() const { return m_textureId; }
    QRect pictureRect() const { return m_pictureRect; }
    bool isDisposed() const { return m_disposed; }

    // Render thread, while the GUI thread waits (scene graph synchronisation):
    // the buffer to draw now, with its own picture rectangle.
    std::shared_ptr<VideoFrameBuffer> buffer() const;

    // Stops rendering. The render context is freed on the render thread, and
    // only then does the surface let go of the libmpv handle.
    void dispose();

signals:
    void textureChanged();
    void frameReady();
    void frameRendered(); // a new video frame went into the texture (benchmarks listen)

private:
    struct RenderSide;
    VideoSurface(MediaPlayer *player, std::shared_ptr<mpv_handle> mpv, QQuickWindow *window,
                 std::optional<QSize> fixedSize);
    void publishTexture(quint32 id, QRect rect);
    void renderFailed();

    QPointer<QQuickWindow> m_window;
    std::shared_ptr<RenderSide> m_render;
    bool m_disposed = false;
    bool m_failed = false;
    quint32 m_textureId = 0;
    QRect m_pictureRect;
    Notifier m_attached{this}; // texture published, creation failed or released
};
