#pragma once
// The main controller as the tests start it, and what its lists hold.
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"
#include "models/playlist_item.h"

#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>

// A main controller and the remote side it is handed, paired as AppBindings
// pairs them, outside the registry. -> and get() reach the main controller,
// which is freed first.
struct MainWithRemote
{
    std::unique_ptr<RemoteController> remote = std::make_unique<RemoteController>(nullptr);
    std::unique_ptr<MainController> main = std::make_unique<MainController>(remote.get(), nullptr);

    MainController *operator->() const { return main.get(); }
    MainController *get() const { return main.get(); }
};

// A controller through its whole start-up; a playlist or backend that
// cannot be reached only leaves it without channels or configuration.
inline MainWithRemote startedMainController()
{
    MainWithRemote started;
    QCoro::waitFor(started->onInit());
    return started;
}

inline QStringList channelNames(const PlaylistItems &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i->name();
    return out;
}

inline QStringList channelLinks(const PlaylistItems &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i->link();
    return out;
}
