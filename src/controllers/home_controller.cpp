#include "home_controller.h"

#include "app/controller_registry.h"
#include "controllers/main_controller.h"

#include <QJSEngine>

HomeController *HomeController::create(QQmlEngine *, QJSEngine *)
{
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<HomeController>())
        registry.put(new HomeController(nullptr)); // only when the bindings did not register one
    auto *c = registry.find<HomeController>();
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}

void HomeController::onReady()
{
    if (auto *main = ControllerRegistry::instance().find<MainController>()) {
        main->fetchMessageDB(QStringLiteral("promotion"));
        main->fetchMessageDB(QStringLiteral("message"));
    }
}
