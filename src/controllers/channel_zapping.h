#pragma once
#include "models/playlist_item.h"

class MainController;
class VideoPlayerController;

// Channel changes from the keyboard, on the channel list the sidebar shows
// (as filtered and searched): the next and previous rows, and back to the
// channel played before the current one.
namespace ChannelZapping {
// The shown row of a channel: the very record if it is listed, else the
// first record with its address; -1 when the list does not hold it or the
// sidebar shows group titles.
int shownRowOf(MainController *main, const PlaylistItemPtr &item);
// Plays the row after (direction > 0) or before the playing channel's; from
// a channel the list does not hold, the first or the last row. Nothing past
// either end. True when a channel was chosen.
bool step(VideoPlayerController *controller, int direction);
// Plays the channel played before the current one: pressed twice, it
// returns. True when a channel was chosen.
bool back(VideoPlayerController *controller);
} // namespace ChannelZapping
