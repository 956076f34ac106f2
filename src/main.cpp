#include "app/app_launcher.h"
#include "controllers/controller_registry.h"
#include "window_icon.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

int main(int argc, char *argv[])
{
    AppLauncher::prepareToolkit();
    QGuiApplication app(argc, argv);
    AppLauncher::prepareApplication(app);
    AppLauncher::loadMediaLayerAfterLaunch();
    WindowIcon::apply();

    QQmlApplicationEngine engine;
    if (!AppLauncher::start(engine))
        return 1;
    const int code = app.exec();
    ControllerRegistry::instance().clear(); // onClose: the player pauses and is disposed
    return code;
}
