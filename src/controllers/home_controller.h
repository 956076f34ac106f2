#pragma once
#include "controllers/controller.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class RemoteController;
class QQmlEngine;
class QJSEngine;

// The home page's controller. The page tells it when it is shown; the notice
// lookups start then, but not before the frame after the controller was
// created has been drawn.
class HomeController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The wiring hands over the remote side, which reads the notices. No
    // default constructor: QML uses create().
    HomeController(RemoteController *remote, QObject *parent) : Controller(parent), m_remote(remote) {}
    static HomeController *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void pageShown();
    void onReady() override;

private:
    void startLookups();

    QPointer<RemoteController> m_remote;
    bool m_shown = false;
    bool m_ready = false;
    bool m_started = false;
};
