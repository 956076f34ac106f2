#include "app_launcher.h"

#include "app/app_bindings.h"
#include "base/cache_pruning.h"
#include "base/debug_log.h"
#include "base/memory_release.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/source_controller.h"
#include "controllers/video_player_controller.h"
#include "platform/gl_driver_warmup.h"
#include "platform/logo_provider.h"
#include "platform/logo_thumbnails.h"
#include "platform/preference_store.h"
#include "platform/single_instance.h"
#include "platform/window_options.h"
#include "player/mpv_library.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <clocale>

namespace AppLauncher {

void prepareToolkit()
{
    fixAllocatorThresholds();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    // The logos are the only small images, 44 points square. Qt's default
    // atlas texture is 2048 x 1024 (8 MB), made with the first of them, and
    // with software rendering making it costs the first frame some 20 ms;
    // 512 x 512 holds a hundred logos, and any further one gets a texture of
    // its own. A size set in the environment is kept.
    for (const char *name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"})
        if (!qEnvironmentVariableIsSet(name))
            qputenv(name, "512");
}

void prepareApplication(QGuiApplication &app)
{
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses other numeric locales
    app.setOrganizationName(QStringLiteral("Telvanto"));
    app.setApplicationName(QStringLiteral("Telvanto"));
    app.setApplicationDisplayName(QStringLiteral("Telvanto"));
    app.setDesktopFileName(QStringLiteral("com.kesmor.telvanto"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The accessibility bridge connects to the session bus from the GUI
    // thread when the first item is laid out, and waits for the connection,
    // which without a running bus means starting one. Connecting from a pool
    // thread now lets that happen while the window's types are loading.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
}

void loadMediaLayerAfterLaunch() { MpvLibrary::deferLoading(); }

namespace {
QPointer<SingleInstance> &runningInstance()
{
    static QPointer<SingleInstance> instance;
    return instance;
}
} // namespace

QString activationTokenFromEnvironment()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

QStringList absoluteArguments(const QStringList &arguments)
{
    QStringList out;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        // A path is this start's; the running program has another folder.
        const bool path = url.scheme().size() <= 1 && !argument.isEmpty();
        out << (path ? QFileInfo(argument).absoluteFilePath() : argument);
    }
    return out;
}

void openArguments(const QStringList &arguments)
{
    // One playlist at a time: the first argument.
    if (arguments.isEmpty())
        return;
    if (auto *sources = ControllerRegistry::instance().find<SourceController>())
        sources->openArgument(arguments.constFirst());
}

QString argumentsForLog(const QStringList &arguments)
{
    QStringList shown;
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        shown << (url.scheme().size() > 1 ? url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) : argument);
    }
    return shown.join(u' ');
}

std::optional<int> handOverToRunningProgram(const QStringList &givenArguments, const QString &activationToken)
{
    const QStringList arguments = absoluteArguments(givenArguments);
    DebugLog::muteUnlessRequested();
    const QString folder = QFileInfo(PreferenceStore::defaultFileName()).absolutePath();
    auto *instance = new SingleInstance(folder, QCoreApplication::instance());
    switch (instance->claim(arguments, activationToken)) {
    case SingleInstance::Role::HandedOver:
        DebugLog::write(logApp(), QStringLiteral("Telvanto already runs here: arguments handed over"));
        delete instance;
        return 0;
    case SingleInstance::Role::NoAnswer:
        qWarning("Telvanto already runs with these preferences but does not answer; not starting a second one");
        delete instance;
        return 1;
    case SingleInstance::Role::First: break;
    }
    QObject::connect(instance, &SingleInstance::argumentsReceived, instance, [](const QStringList &received) {
        DebugLog::write(logApp(), QStringLiteral("A later start handed over %1 arguments: %2")
                                      .arg(received.size())
                                      .arg(argumentsForLog(received)));
        openArguments(received);
    });
    runningInstance() = instance;
    return std::nullopt;
}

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

void importWindowModules(QQmlEngine &engine)
{
    QQmlComponent imports(&engine);
    imports.setData("import QtQuick\n"
                    "import QtQuick.Controls\n"
                    "import QtQuick.Controls.Material\n"
                    "import QtQuick.Layouts\n"
                    "QtObject {}\n",
                    QUrl());
    delete imports.create();
}
} // namespace

QQuickWindow *start(QQmlApplicationEngine &engine, bool muteDebugLog)
{
    if (muteDebugLog)
        DebugLog::muteUnlessRequested();
    auto &registry = ControllerRegistry::instance();
    AppBindings::dependencies();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The engine cancels waiting logo requests from its image thread while it
    // is being destroyed, after its own children are gone: the loader they
    // call into is the application's, and is freed only once the engine is.
    const QString logoFolder = cache + QStringLiteral("/logos");
    const QString thumbnailFolder = logoFolder + QStringLiteral("/thumbnails");
    auto *logos = new LogoLoader(logoFolder, QCoreApplication::instance());
    QObject::connect(&engine, &QObject::destroyed, logos, &QObject::deleteLater);
    engine.addImageProvider(QStringLiteral("logo"), new LogoImageProvider(logos));
    LogoThumbnails::setFolder(thumbnailFolder);
    engine.addImageProvider(LogoThumbnails::kProviderId, new LogoThumbnailProvider);
    engine.addImportPath(QStringLiteral("qrc:/")); // where the Telvanto module lives
    // The window's modules are imported first, then the OpenGL driver starts
    // loading on a pool thread while the views are built. Both load
    // libraries, which the dynamic loader does one at a time: begun before
    // the modules' plugins, the driver held them up and the first frame came
    // later than with no early start at all.
    importWindowModules(engine);
    GlDriverWarmup::start();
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
    if (SingleInstance *instance = runningInstance())
        QObject::connect(instance, &SingleInstance::activationRequested, window,
                         [window](const QString &token) { SingleInstance::bringToFront(window, token); });
    // The logos kept on disk stay within their sizes; the folders are listed
    // once the window is up, away from the start.
    afterFirstFrame(window, [logoFolder, thumbnailFolder] {
        QThreadPool::globalInstance()->start([logoFolder, thumbnailFolder] {
            CachePruning::prune(logoFolder, LogoLoader::kDiskBudget);
            CachePruning::prune(thumbnailFolder, LogoThumbnails::kDiskBudget);
        });
    });
    return window;
}

void afterFirstFrame(QQuickWindow *window, std::function<void()> action)
{
    // frameSwapped comes from the render thread; several may be queued
    // before the first is handled, hence the flag beside the disconnection.
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto done = std::make_shared<bool>(false);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [connection, done, action = std::move(action)] {
            if (*done)
                return;
            *done = true;
            QObject::disconnect(*connection);
            action();
        },
        Qt::QueuedConnection);
}

} // namespace AppLauncher
