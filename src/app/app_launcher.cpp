#include "app_launcher.h"

#include "app/app_bindings.h"
#include "base/debug_log.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "platform/logo_provider.h"
#include "platform/window_options.h"
#include "player/mpv_library.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <clocale>

namespace AppLauncher {

void prepareToolkit()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void prepareApplication(QGuiApplication &app)
{
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses other numeric locales
    app.setOrganizationName(QStringLiteral("Telvanto"));
    app.setApplicationName(QStringLiteral("Telvanto"));
    app.setApplicationDisplayName(QStringLiteral("Telvanto"));
    app.setDesktopFileName(QStringLiteral("com.kesmor.telvanto"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void loadMediaLayerAfterLaunch() { MpvLibrary::deferLoading(); }

namespace {
// libmpv's two hundred libraries take the dynamic loader's lock for the
// whole of their loading, and every thread start and plugin load of the
// window, the image reader and the network waits for it. So they are loaded
// once the channel list has been drawn and its logos have had a moment to
// come; the player waits for them (MpvLibrary::whenLoaded). Should the list
// never come, they load a few seconds after the start.
void loadMediaLayerOnceShown(QQuickWindow *window, MainController *main)
{
    constexpr int kAfterListMs = 1000;
    constexpr int kAtTheLatestMs = 5000;
    QTimer::singleShot(kAtTheLatestMs, [] { MpvLibrary::loadInBackground(); });
    if (!main)
        return;
    auto *listShown = new QObject(window);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, listShown,
        [listShown, main] {
            if (main->isLoading())
                return;
            QTimer::singleShot(kAfterListMs, [] { MpvLibrary::loadInBackground(); });
            listShown->deleteLater(); // once
        },
        Qt::QueuedConnection);
}
} // namespace

QQuickWindow *start(QQmlApplicationEngine &engine, bool muteDebugLog)
{
    if (muteDebugLog)
        DebugLog::muteUnlessRequested();
    auto &registry = ControllerRegistry::instance();
    registry.put(new MainController(nullptr));
    AppBindings::dependencies();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The engine cancels waiting logo requests from its image thread while it
    // is being destroyed, after its own children are gone: the loader they
    // call into is the application's, and is freed only once the engine is.
    auto *logos = new LogoLoader(cache + QStringLiteral("/logos"), QCoreApplication::instance());
    QObject::connect(&engine, &QObject::destroyed, logos, &QObject::deleteLater);
    engine.addImageProvider(QStringLiteral("logo"), new LogoImageProvider(logos));
    engine.addImportPath(QStringLiteral("qrc:/")); // where the Telvanto module lives
    engine.load(QUrl(QStringLiteral("qrc:/Telvanto/qml/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return nullptr;
    registry.setWindow(window);
    VideoPlayerController::setOutputWindow(window);
    if (MpvLibrary::loadingDeferred())
        loadMediaLayerOnceShown(window, registry.find<MainController>());
    QTimer::singleShot(0, window, [window] { WindowOptions::apply(window); });
    return window;
}

} // namespace AppLauncher
