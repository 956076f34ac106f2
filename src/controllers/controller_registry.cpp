/*
 * Holds the controllers by type and runs their life cycle. insert() stores one, schedules its
 * onReady() and starts onInit(); lookup() builds a lazy one from its factory and takes the same
 * path. The maps have no lock, so all calls belong on one thread.
 */
#include "controller_registry.h"

#include <QQuickWindow>
#include <QTimer>
#include <memory>

ControllerRegistry &ControllerRegistry::instance()
{
    static ControllerRegistry registry;
    return registry;
}

void ControllerRegistry::setWindow(QQuickWindow *window) { m_window = window; }

void ControllerRegistry::insert(std::type_index type, Controller *controller)
{
    erase(type);
    // Stored before onInit() starts, so a lookup of this type from there finds the controller.
    m_controllers[type] = controller;
    scheduleReady(controller);
    controller->onInit(); // runs to its first wait, then continues on the loop
}

void ControllerRegistry::scheduleReady(Controller *controller)
{
    QPointer<Controller> guard(controller);
    auto ready = [guard] {
        if (guard)
            guard->onReady();
    };
    if (m_window) {
        // Queued: several frames may be swapped before the first call arrives.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            m_window, &QQuickWindow::frameSwapped, controller,
            [connection, ready] {
                // The first call empties the shared connection; calls already queued for further
                // frames then return, and onReady() runs once.
                if (!*connection)
                    return;
                QObject::disconnect(*connection);
                *connection = {};
                ready();
            },
            Qt::QueuedConnection);
        // An idle window may draw nothing, so a frame is requested.
        m_window->update();
    } else {
        QTimer::singleShot(0, controller, ready);
    }
}

Controller *ControllerRegistry::lookup(std::type_index type)
{
    if (auto it = m_controllers.find(type); it != m_controllers.end())
        return it->second;
    auto f = m_factories.find(type);
    if (f == m_factories.end())
        return nullptr;
    // Copied first, since erasing the entry destroys the stored function.
    auto factory = f->second;
    m_factories.erase(f);
    Controller *c = factory();
    insert(type, c);
    return c;
}

void ControllerRegistry::erase(std::type_index type)
{
    m_factories.erase(type);
    auto it = m_controllers.find(type);
    if (it == m_controllers.end())
        return;
    Controller *c = it->second;
    // Taken out before onClose(), so a lookup from there cannot return the closing controller.
    m_controllers.erase(it);
    c->onClose();
    c->deleteLater();
}

void ControllerRegistry::clear()
{
    // onClose() may change the map, so no iterator is held between rounds.
    while (!m_controllers.empty())
        erase(m_controllers.begin()->first);
    m_factories.clear();
}
