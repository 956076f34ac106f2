#pragma once
#include "controller.h"

#include <QJSEngine>
#include <QPointer>
#include <functional>
#include <map>
#include <typeindex>

class QQuickWindow;

// Type-keyed registry of the program's controllers: registered eagerly (put)
// or lazily (lazyPut, created at the first find). Controllers live until
// they are removed.
class ControllerRegistry
{
public:
    static ControllerRegistry &instance();

    template<typename T> T *put(T *controller)
    {
        insert(typeid(T), controller);
        return controller;
    }
    template<typename T> void lazyPut(std::function<T *()> factory)
    {
        if (!m_factories.count(typeid(T)) && !m_controllers.count(typeid(T)))
            m_factories[typeid(T)] = [factory] { return static_cast<Controller *>(factory()); };
    }
    template<typename T> T *find() { return static_cast<T *>(lookup(typeid(T))); }
    template<typename T> bool isRegistered() const
    {
        return m_controllers.count(typeid(T)) || m_factories.count(typeid(T));
    }
    template<typename T> void remove() { erase(typeid(T)); }

    // A controller's QML singleton create(): the registered one, which C++
    // keeps (no engine deletes it), or null when none is registered.
    template<typename T> static T *forQml()
    {
        T *controller = instance().find<T>();
        if (controller)
            QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
        return controller;
    }

    // onReady follows the next frame of this window (or the next loop turn without one).
    void setWindow(QQuickWindow *window);
    void clear(); // removes every controller (tests, shutdown)

private:
    void insert(std::type_index type, Controller *controller);
    Controller *lookup(std::type_index type);
    void erase(std::type_index type);
    void scheduleReady(Controller *controller);

    std::map<std::type_index, Controller *> m_controllers;
    std::map<std::type_index, std::function<Controller *()>> m_factories;
    QPointer<QQuickWindow> m_window;
};
