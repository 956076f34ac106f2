#include "app/app_launcher.h"
#include "controllers/controller_registry.h"
#include "platform/gl_driver_warmup.h"
#include "window_icon.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

int main(int argc, char *argv[])
{
    AppLauncher::prepareToolkit();
    const QString activationToken = AppLauncher::activationTokenFromEnvironment(); // the toolkit clears it
    QGuiApplication app(argc, argv);
    // Before anything reads the preferences: one program writes them.
    if (const auto status = AppLauncher::handOverToRunningProgram(app.arguments().mid(1), activationToken))
        return *status;
    AppLauncher::prepareApplication(app);
    AppLauncher::loadMediaLayerAfterLaunch();

    QQmlApplicationEngine engine;
    QQuickWindow *window = AppLauncher::start(engine);
    if (!window)
        return 1;
    AppLauncher::openArguments(AppLauncher::absoluteArguments(app.arguments().mid(1)));
    // Reading the icon's pictures takes some 20 ms that the first frame
    // need not wait for; desktops show the icon of the desktop entry first.
    AppLauncher::afterFirstFrame(window, [] {
        WindowIcon::apply();
        GlDriverWarmup::finish();
    });
    const int code = app.exec();
    ControllerRegistry::instance().clear(); // onClose: the player pauses and is disposed
    return code;
}
