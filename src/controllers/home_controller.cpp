/*
 * Starts two notice lookups once, as soon as the page has been shown and onReady() has run, in
 * whichever order these come.
 */
#include "home_controller.h"

#include "controllers/controller_registry.h"
#include "controllers/remote_controller.h"

#include <QJSEngine>

HomeController *HomeController::create(QQmlEngine *, QJSEngine *)
{
    auto &registry = ControllerRegistry::instance();
    if (!registry.isRegistered<HomeController>()) // only when the bindings did not register one
        registry.put(new HomeController(registry.find<RemoteController>(), nullptr));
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
    // A call that comes too early leaves m_started false, so the other one can still start the
    // lookups.
    if (!m_shown || !m_ready || m_started || !m_remote)
        return;
    m_started = true;
    m_remote->loadNotices(QStringLiteral("promotion"));
    m_remote->loadNotices(QStringLiteral("message"));
}
