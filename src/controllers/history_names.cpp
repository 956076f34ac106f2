#include "history_names.h"

#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

HistoryNames::HistoryNames(QObject *parent) : QObject(parent) {}

HistoryNames *HistoryNames::create(QQmlEngine *, QJSEngine *)
{
    static QPointer<HistoryNames> names;
    if (!names)
        names = new HistoryNames(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(names, QJSEngine::CppOwnership);
    return names;
}

QString HistoryNames::at(int index) const
{
    const auto *main = ControllerRegistry::instance().find<MainController>();
    if (!main || !main->lists())
        return {};
    const PlaylistItems &history = main->lists()->history();
    return index >= 0 && index < history.size() ? history.at(index)->name() : QString();
}
