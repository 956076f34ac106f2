#pragma once
#include "backend/feedback_service.h"
#include "player/media_player.h"
#include "player/video_item.h"
#include "player/video_surface.h"

#include <QJSEngine>
#include <QtQml/qqmlregistration.h>

// The libraries below the application are not QML modules of their own and
// know nothing of QML: the types the views use join the Telvanto module here.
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

// One service for every engine (the window and the tests' engines), kept by
// C++ so that no engine deletes it.
struct FeedbackServiceForeign
{
    Q_GADGET
    QML_FOREIGN(FeedbackService)
    QML_NAMED_ELEMENT(FeedbackService)
    QML_SINGLETON
public:
    static FeedbackService *create(QQmlEngine *, QJSEngine *)
    {
        static FeedbackService *service = new FeedbackService(nullptr);
        QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
        return service;
    }
};
