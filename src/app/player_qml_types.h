#pragma once
#include "player/media_player.h"
#include "player/video_item.h"
#include "player/video_surface.h"

#include <QtQml/qqmlregistration.h>

// The player library is not a QML module of its own: its types join the
// Telvanto module here.
struct MediaPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(MediaPlayer)
    QML_NAMED_ELEMENT(MediaPlayer)
    QML_UNCREATABLE("owned by the playback controller")
};

struct VideoItemForeign
{
    Q_GADGET
    QML_FOREIGN(VideoItem)
    QML_NAMED_ELEMENT(VideoItem)
};

struct VideoSurfaceForeign
{
    Q_GADGET
    QML_FOREIGN(VideoSurface)
    QML_NAMED_ELEMENT(VideoSurface)
    QML_UNCREATABLE("created by the playback controller")
};
