#include "video_surface.h"

#include "app/debug_log.h"
#include "player/media_player.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGTexture>
#include <mpv/client.h>
#include <mpv/render_gl.h>

static void *procAddress(void *, const char *name)
{
    QOpenGLContext *glctx = QOpenGLContext::currentContext();
    return glctx ? reinterpret_cast<void *>(glctx->getProcAddress(QByteArray(name))) : nullptr;
}

static bool hasH264Decoder(mpv_handle *mpv)
{
    mpv_node list;
    if (mpv_get_property(mpv, "decoder-list", MPV_FORMAT_NODE, &list) < 0)
        return false;
    bool found = false;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num && !found; ++i) {
            const mpv_node &entry = list.u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP)
                continue;
            const char *codec = nullptr, *driver = nullptr;
            for (int k = 0; k < entry.u.list->num; ++k) {
                const mpv_node &v = entry.u.list->values[k];
                if (v.format != MPV_FORMAT_STRING)
                    continue;
                if (qstrcmp(entry.u.list->keys[k], "codec") == 0)
                    codec = v.u.string;
                else if (qstrcmp(entry.u.list->keys[k], "driver") == 0)
                    driver = v.u.string;
            }
            const char *name = codec ? codec : driver;
            found = name && qstrcmp(name, "h264") == 0;
        }
    }
    mpv_free_node_contents(&list);
    return found;
}

VideoSurface::VideoSurface(MediaPlayer *player, mpv_handle *mpv, QQuickWindow *window,
                           std::optional<QSize> fixedSize)
    : QObject(player), m_player(player), m_mpv(mpv), m_window(window), m_fixedSize(fixedSize)
{
    if (fixedSize)
        m_targetSize = *fixedSize;
}

QCoro::Task<VideoSurface *> VideoSurface::create(MediaPlayer *player, QQuickWindow *window,
                                                 bool hardwareAcceleration,
                                                 std::optional<QSize> fixedSize)
{
    QPointer<MediaPlayer> guard(player);
    mpv_handle *mpv = co_await player->handle();
    if (!guard || !mpv)
        co_return nullptr;
    if (player->surface())
        co_return player->surface();

    player->setAttaching(true);
    auto fail = [&](const QString &why) -> VideoSurface * {
        DebugLog::write(QString::fromUtf8("Video output failed: ") + why);
        if (guard)
            guard->setAttaching(false);
        return nullptr;
    };
    if (!window)
        co_return fail(QString::fromUtf8("no window"));
    if (!hasH264Decoder(mpv))
        co_return fail(QString::fromUtf8("libmpv has no h264 decoder"));
    mpv_set_property_string(mpv, "vo", "libmpv");
    mpv_set_property_string(mpv, "hwdec", hardwareAcceleration ? "auto-safe" : "no");
    mpv_set_property_string(mpv, "vid", "auto");

    auto *surface = new VideoSurface(player, mpv, window, fixedSize);
    player->setSurface(surface);
    QPointer<VideoSurface> alive(surface);
    connect(window, &QQuickWindow::beforeSynchronizing, surface, &VideoSurface::synchronize,
            Qt::DirectConnection);
    connect(window, &QQuickWindow::beforeRendering, surface, &VideoSurface::render,
            Qt::DirectConnection);
    connect(player, &MediaPlayer::displaySizeChanged, surface, [surface, window] {
        if (!surface->m_fixedSize && surface->m_player && surface->m_player->displayWidth() > 1 &&
            surface->m_player->displayHeight() > 1)
            surface->m_targetSize = {surface->m_player->displayWidth(), surface->m_player->displayHeight()};
        window->update();
    });
    window->update();
    while (alive && alive->m_textureId == 0 && !alive->m_contextFailed && !alive->m_disposed)
        co_await alive->m_attached.wait();
    if (!alive)
        co_return fail(QString::fromUtf8("the output was released while attaching"));
    if (alive->m_contextFailed)
        co_return fail(QString::fromUtf8("mpv_render_context_create failed"));
    if (guard)
        guard->setAttaching(false);
    co_return alive.data();
}

void VideoSurface::synchronize()
{
    if (m_disposed || m_contextFailed || !m_window)
        return;
    if (!m_context) {
        mpv_opengl_init_params gl{procAddress, nullptr};
        int advanced = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_mpv, params) < 0) {
            m_context = nullptr;
            m_contextFailed = true;
            QMetaObject::invokeMethod(this, [this] {
                m_attached.notifyAll();
                emit textureChanged();
            }, Qt::QueuedConnection);
            return;
        }
        mpv_render_context_set_update_callback(m_context, [](void *self) {
            auto *s = static_cast<VideoSurface *>(self);
            s->m_dirty = true;
            QMetaObject::invokeMethod(s, &VideoSurface::frameReady, Qt::QueuedConnection);
        }, this);
    }
    if (!m_fbo || m_fbo->size() != m_targetSize) {
        delete m_sgTexture;
        delete m_fbo;
        m_fbo = new QOpenGLFramebufferObject(m_targetSize);
        m_sgTexture = QNativeInterface::QSGOpenGLTexture::fromNative(m_fbo->texture(), m_window,
                                                                     m_targetSize);
        m_dirty = true;
        const quint32 id = m_fbo->texture();
        const QRect rect(QPoint(0, 0), m_targetSize);
        QMetaObject::invokeMethod(this, [this, id, rect] { publishTexture(id, rect); },
                                  Qt::QueuedConnection);
    }
}

void VideoSurface::render()
{
    if (!m_context || !m_fbo || m_disposed)
        return;
    const uint64_t flags = mpv_render_context_update(m_context);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !m_dirty.exchange(false))
        return;
    m_dirty = false;
    m_window->beginExternalCommands();
    mpv_opengl_fbo fbo{int(m_fbo->handle()), m_fbo->width(), m_fbo->height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(m_context, params);
    QQuickOpenGLUtils::resetOpenGLState();
    m_window->endExternalCommands();
    mpv_render_context_report_swap(m_context);
    QMetaObject::invokeMethod(this, &VideoSurface::frameRendered, Qt::QueuedConnection);
}

void VideoSurface::publishTexture(quint32 id, QRect rect)
{
    m_textureId = id;
    m_pictureRect = rect;
    m_attached.notifyAll();
    emit textureChanged();
}

void VideoSurface::releaseOnRenderThread()
{
    if (m_context) {
        mpv_render_context_free(m_context);
        m_context = nullptr;
    }
    delete m_sgTexture;
    m_sgTexture = nullptr;
    delete m_fbo;
    m_fbo = nullptr;
}

void VideoSurface::dispose()
{
    if (m_disposed.exchange(true))
        return;
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        QPointer<VideoSurface> self(this);
        struct Release : QRunnable
        {
            QPointer<VideoSurface> s;
            void run() override
            {
                if (s)
                    s->releaseOnRenderThread();
            }
        };
        auto *job = new Release;
        job->s = self;
        m_window->scheduleRenderJob(job, QQuickWindow::NoStage);
        m_window->update();
    }
    m_textureId = 0;
    m_pictureRect = {};
    m_attached.notifyAll();
    emit textureChanged();
}

void VideoSurface::releaseRenderContextNow()
{
    // Without the render thread the GL objects cannot be freed; the render
    // context, which holds a reference to the handle, still must go first.
    if (m_context && QOpenGLContext::currentContext()) {
        releaseOnRenderThread();
    }
}
