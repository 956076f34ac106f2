#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>
#include "app/notifier.h"
#include <QCoro/QCoroTask>
#include <atomic>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
class MediaPlayer;
class QOpenGLFramebufferObject;
class QQuickWindow;
class QSGTexture;

// The picture output of a player: libmpv renders its frames through the
// render API, on Qt Quick's render thread, into a texture of the video's
// display size; video views draw that texture scaled to fit.
class VideoSurface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the playback controller")
    Q_PROPERTY(quint32 textureId READ textureId NOTIFY textureChanged FINAL)
    Q_PROPERTY(QRect pictureRect READ pictureRect NOTIFY textureChanged FINAL)
public:
    // Attaches a surface to the player (the existing one if it has one).
    // Returns nullptr when the output cannot be created; the player's attach
    // gate opens either way.
    static QCoro::Task<VideoSurface *> create(MediaPlayer *player, QQuickWindow *window,
                                              bool hardwareAcceleration,
                                              std::optional<QSize> fixedSize = {});

    quint32 textureId() const { return m_textureId; }
    QRect pictureRect() const { return m_pictureRect; }
    bool isDisposed() const { return m_disposed; }

    // Render thread, during the scene graph's synchronisation.
    QSGTexture *texture() const { return m_sgTexture; }

    void dispose();                // releases the texture and the render context
    void releaseRenderContextNow(); // last resort before the handle goes

signals:
    void textureChanged();
    void frameReady();
    void frameRendered(); // a picture went into the texture (benchmarks listen)

private:
    VideoSurface(MediaPlayer *player, mpv_handle *mpv, QQuickWindow *window, std::optional<QSize> fixedSize);
    void synchronize();   // render thread, GUI blocked
    void render();        // render thread
    void releaseOnRenderThread();
    void publishTexture(quint32 id, QRect rect);

    QPointer<MediaPlayer> m_player;
    mpv_handle *m_mpv;
    QPointer<QQuickWindow> m_window;
    std::optional<QSize> m_fixedSize;
    mpv_render_context *m_context = nullptr;
    QOpenGLFramebufferObject *m_fbo = nullptr;
    QSGTexture *m_sgTexture = nullptr;
    std::atomic<bool> m_dirty{true};
    std::atomic<bool> m_disposed{false};
    bool m_contextFailed = false;
    QSize m_targetSize{16, 16};
    quint32 m_textureId = 0;
    QRect m_pictureRect;
    Notifier m_attached{this}; // texture published, creation failed or released
};
