/*
 * Works out which shown row or history entry a channel change means and has the controllers play
 * it. Nothing is kept here, so each call goes by the list and history of that moment.
 */
#include "channel_zapping.h"

#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"

namespace ChannelZapping {

int shownRowOf(MainController *main, const PlaylistItemPtr &item)
{
    if (!main || !item || !main->showChannels())
        return -1;
    const PlaylistItems &shown = main->channelsModel()->items();
    // Identity comes first because several rows may share an address. The address serves a record
    // that is no longer in the list itself.
    const qsizetype same = shown.indexOf(item);
    if (same >= 0)
        return int(same);
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (shown[i]->link() == item->link())
            return int(i);
    return -1;
}

bool step(VideoPlayerController *controller, int direction)
{
    MainController *main = controller ? controller->mainController() : nullptr;
    if (!main || direction == 0 || !main->showChannels() || !main->isVersionValid())
        return false;
    const int count = main->channelsModel()->count();
    const int row = shownRowOf(main, controller->currentItem());
    // With 5 rows, row 2 leads to 3 or 1, and no row leads to 0 or 4. An empty list gives 0 or -1,
    // both rejected below.
    const int next = row < 0 ? (direction > 0 ? 0 : count - 1) : row + (direction > 0 ? 1 : -1);
    if (next < 0 || next >= count)
        return false;
    main->onChannelTapAt(next);
    return true;
}

bool back(VideoPlayerController *controller)
{
    // The history holds each channel once, the one playing first: the one
    // before it is second, and playing that puts the other second.
    MainController *main = controller ? controller->mainController() : nullptr;
    if (!main || !main->isVersionValid() || controller->historyLogos().size() < 2 || !controller->currentItem())
        return false;
    controller->selectHistoryAt(1);
    return true;
}

} // namespace ChannelZapping
