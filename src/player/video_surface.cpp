#include "video_surface.h"

#include "base/debug_log.h"
#include "player/media_player.h"
#include "player/mpv_properties.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGTexture>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mpv/client.h>
#include <mpv/render_gl.h>

#include "player/mpv_library.h"

static void *procAddress(void *, const char *name)
{
    QOpenGLContext *glctx = QOpenGLContext::currentContext();
    return glctx ? reinterpret_cast<void *>(glctx->getProcAddress(QByteArray(name))) : nullptr;
}

static bool hasH264Decoder(mpv_handle *mpv)
{
    mpv_node list;
    if (mpv_get_property(mpv, MpvProperty::DecoderList, MPV_FORMAT_NODE, &list) < 0)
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

namespace {
// A stream names its own picture size: a buffer beyond this, 256 MB at four
// bytes a pixel, is an attack or a fault, not a picture.
constexpr int kLargestSide = 8192;
} // namespace

QSize VideoSurface::bufferSize(QSize display, int largestSide)
{
    if (display.width() < 1 || display.height() < 1 || largestSide < 1)
        return {16, 16};
    if (display.width() <= largestSide && display.height() <= largestSide)
        return display;
    // Scaled down whole, so the picture keeps its shape.
    const double scale = std::min(double(largestSide) / display.width(), double(largestSide) / display.height());
    return {std::clamp(int(std::lround(display.width() * scale)), 1, largestSide),
            std::clamp(int(std::lround(display.height() * scale)), 1, largestSide)};
}

VideoFrameBuffer::VideoFrameBuffer() = default;
VideoFrameBuffer::~VideoFrameBuffer() = default;

// Everything the render thread touches. The window's signals hold it (not the
// surface, which the GUI thread may delete while a frame is being drawn), and
// it holds the libmpv handle until its render context is freed: the handle is
// destroyed by whichever side lets go last, always after the context.
struct VideoSurface::RenderSide
{
    std::shared_ptr<mpv_handle> mpv;
    QQuickWindow *window = nullptr; // the sender of every call below, so alive during them
    QPointer<VideoSurface> owner;   // copied on the render thread, read on the GUI thread
    mpv_render_context *context = nullptr;
    std::shared_ptr<VideoFrameBuffer> buffer;
    QSize target{16, 16}; // GUI thread writes, synchronisation reads: never at once
    bool fixedSize = false;
    int largestSide = 0; // of a buffer: the GL's largest texture, within kLargestSide; read once
    std::atomic<bool> dirty{true};
    std::atomic<bool> disposed{false};
    bool failed = false;
    bool released = false;

    ~RenderSide()
    {
        if (!context)
            return;
        if (QOpenGLContext::currentContext()) {
            release();
            return;
        }
        // No render thread came to free the context (its window went without
        // tearing its scene graph down). Freeing it here would touch GL without
        // a context, and destroying the handle before it is undefined: keep both.
        qWarning("Video output: the render context outlived its window; libmpv is left running");
        (void)new std::shared_ptr<mpv_handle>(std::move(mpv));
    }

    template<typename F> void post(F f)
    {
        QMetaObject::invokeMethod(
            qApp,
            [owner = owner, f] {
                if (owner)
                    f(owner.data());
            },
            Qt::QueuedConnection);
    }

    void synchronize();
    void render();
    void freeGraphics();
    void release();
};

VideoSurface::VideoSurface(MediaPlayer *player, std::shared_ptr<mpv_handle> mpv, QQuickWindow *window,
                           std::optional<QSize> fixedSize)
    : QObject(player),
      m_window(window),
      m_render(std::make_shared<RenderSide>())
{
    m_render->mpv = std::move(mpv);
    m_render->window = window;
    m_render->owner = this;
    if (fixedSize) {
        m_render->target = *fixedSize;
        m_render->fixedSize = true;
    }
}

VideoSurface::~VideoSurface()
{
    if (!m_disposed)
        dispose();
}

QCoro::Task<VideoSurface *> VideoSurface::create(MediaPlayer *player, QQuickWindow *window, bool hardwareAcceleration,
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
        DebugLog::write(logPlayer(), QString::fromUtf8("Video output failed: ") + why);
        if (guard)
            guard->setAttaching(false);
        return nullptr;
    };
    if (!window)
        co_return fail(QString::fromUtf8("no window"));
    if (!hasH264Decoder(mpv))
        co_return fail(QString::fromUtf8("libmpv has no h264 decoder"));
    mpv_set_property_string(mpv, MpvProperty::VideoOutput, "libmpv");
    mpv_set_property_string(mpv, MpvProperty::HardwareDecoding, hardwareAcceleration ? "auto-safe" : "no");
    mpv_set_property_string(mpv, MpvProperty::VideoTrack, "auto");

    auto *surface = new VideoSurface(player, player->sharedHandle(), window, fixedSize);
    player->setSurface(surface);
    QPointer<VideoSurface> alive(surface);
    const std::shared_ptr<RenderSide> side = surface->m_render;
    // The window is the connections' context: they (and the render side they
    // hold) last as long as its render thread may call them.
    connect(
        window, &QQuickWindow::beforeSynchronizing, window, [side] { side->synchronize(); }, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::beforeRendering, window, [side] { side->render(); }, Qt::DirectConnection);
    // The scene graph goes (the window closes, or its graphics are reset): the
    // context and buffers go with it, on the render thread, context current.
    connect(
        window, &QQuickWindow::sceneGraphInvalidated, window, [side] { side->freeGraphics(); }, Qt::DirectConnection);
    connect(player, &MediaPlayer::displaySizeChanged, surface, [surface, player, window] {
        if (!surface->m_render->fixedSize && player->displayWidth() > 1 && player->displayHeight() > 1)
            surface->m_render->target = {player->displayWidth(), player->displayHeight()};
        window->update();
    });
    window->update();
    while (alive && alive->m_textureId == 0 && !alive->m_failed && !alive->m_disposed)
        co_await alive->m_attached.wait();
    if (!alive)
        co_return fail(QString::fromUtf8("the output was released while attaching"));
    if (alive->m_failed)
        co_return fail(QString::fromUtf8("mpv_render_context_create failed"));
    if (guard)
        guard->setAttaching(false);
    co_return alive.data();
}

std::shared_ptr<VideoFrameBuffer> VideoSurface::buffer() const { return m_disposed ? nullptr : m_render->buffer; }

void VideoSurface::RenderSide::synchronize()
{
    if (released)
        return;
    if (disposed) {
        release();
        return;
    }
    if (failed)
        return;
    if (!context) {
        mpv_opengl_init_params gl{procAddress, nullptr};
        // No MPV_RENDER_PARAM_ADVANCED_CONTROL: with it, the render thread must
        // never wait on a thread that calls libmpv, yet this thread waits for
        // the GUI thread at every synchronisation, and the GUI thread makes
        // blocking libmpv calls (stop, loadfile, property reads).
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context, mpv.get(), params) < 0) {
            context = nullptr;
            failed = true;
            post([](VideoSurface *s) { s->renderFailed(); });
            return;
        }
        mpv_render_context_set_update_callback(
            context,
            [](void *self) {
                auto *side = static_cast<RenderSide *>(self);
                side->dirty = true;
                side->post([](VideoSurface *s) { emit s->frameReady(); });
            },
            this);
    }
    if (!largestSide) {
        GLint largest = 0;
        if (QOpenGLContext *gl = QOpenGLContext::currentContext())
            gl->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        largestSide = largest > 0 ? std::min(int(largest), kLargestSide) : 2048; // 2048: what every GL has
    }
    const QSize size = bufferSize(target, largestSide);
    if (!buffer || buffer->fbo->size() != size) {
        // Views still drawing the old buffer keep it until they take this one.
        auto next = std::make_shared<VideoFrameBuffer>();
        next->fbo = std::make_unique<QOpenGLFramebufferObject>(size);
        next->texture.reset(QNativeInterface::QSGOpenGLTexture::fromNative(next->fbo->texture(), window, size));
        next->picture = QRect(QPoint(0, 0), size);
        buffer = std::move(next);
        dirty = true;
        const quint32 id = buffer->fbo->texture();
        const QRect rect = buffer->picture;
        post([id, rect](VideoSurface *s) { s->publishTexture(id, rect); });
    }
}

void VideoSurface::RenderSide::render()
{
    if (released || disposed || !context || !buffer)
        return;
    const bool newFrame = mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME;
    if (!newFrame && !dirty.exchange(false))
        return;
    dirty = false;
    window->beginExternalCommands();
    mpv_opengl_fbo fbo{int(buffer->fbo->handle()), buffer->fbo->width(), buffer->fbo->height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_FLIP_Y, &flipY}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(context, params);
    QQuickOpenGLUtils::resetOpenGLState();
    window->endExternalCommands();
    mpv_render_context_report_swap(context);
    if (newFrame)
        post([](VideoSurface *s) { emit s->frameRendered(); });
}

// Render thread, GL context current.
void VideoSurface::RenderSide::freeGraphics()
{
    if (context) {
        mpv_render_context_free(context);
        context = nullptr;
    }
    buffer.reset();
    if (disposed)
        release();
}

// Render thread, GL context current: the context first, then the handle
// (destroyed here if the player has already let go of it).
void VideoSurface::RenderSide::release()
{
    if (released)
        return;
    released = true;
    freeGraphics();
    mpv.reset();
}

void VideoSurface::publishTexture(quint32 id, QRect rect)
{
    if (m_disposed)
        return;
    m_textureId = id;
    m_pictureRect = rect;
    m_attached.notifyAll();
    emit textureChanged();
}

void VideoSurface::renderFailed()
{
    m_failed = true;
    m_attached.notifyAll();
    emit textureChanged();
}

void VideoSurface::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_render->disposed = true;
    if (m_window) {
        // Freed by this job, or else at the next synchronisation, or when the
        // scene graph goes: Qt drops jobs for a window that is not exposed.
        struct Release : QRunnable
        {
            std::shared_ptr<RenderSide> side;
            void run() override { side->release(); }
        };
        auto *job = new Release;
        job->side = m_render;
        m_window->scheduleRenderJob(job, QQuickWindow::NoStage);
        m_window->update();
    }
    m_textureId = 0;
    m_pictureRect = {};
    m_attached.notifyAll();
    emit textureChanged();
}
