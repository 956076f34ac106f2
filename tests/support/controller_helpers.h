#pragma once
// The main controller as the tests start it, and what its lists hold.
#include "controllers/main_controller.h"
#include "models/playlist_item.h"

#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>

// A controller through its whole start-up; a playlist or backend that
// cannot be reached only leaves it without channels or configuration.
inline std::unique_ptr<MainController> startedMainController()
{
    auto main = std::make_unique<MainController>(nullptr);
    QCoro::waitFor(main->onInit());
    return main;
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
