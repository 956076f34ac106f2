#include "home_controller.h"

#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"

#include <QJSEngine>

HomeController *HomeController::create(QQmlEngine *, QJSEngine *)
{
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<HomeController>()) // only when the bindings did not register one
        registry.put(new HomeController(registry.find<MainController>(), nullptr));
    return ControllerRegistry::forQml<HomeController>();
}

void HomeController::pageShown()
{
    m_shown = true;
    startLookups();
}

void HomeController::onReady()
{
    m_ready = true;
    startLookups();
}

void HomeController::startLookups()
{
    if (!m_shown || !m_ready || m_started || !m_mainController)
        return;
    m_started = true;
    m_mainController->loadNotices(QStringLiteral("promotion"));
    m_mainController->loadNotices(QStringLiteral("message"));
}
