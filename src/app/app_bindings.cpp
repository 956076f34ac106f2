#include "app_bindings.h"

#include "app/controller_registry.h"
#include "controllers/home_controller.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"

namespace AppBindings {
void dependencies()
{
    auto &registry = ControllerRegistry::instance();
    registry.lazyPut<HomeController>([] { return new HomeController(nullptr); });
    registry.lazyPut<VideoPlayerController>([] { return new VideoPlayerController(nullptr); });

    // The player is created at the first channel chosen.
    auto *main = registry.find<MainController>();
    if (!main)
        return;
    QObject::connect(main, &MainController::channelChosen, main, [](const PlaylistItemPtr &item) {
        if (auto *player = ControllerRegistry::instance().find<VideoPlayerController>())
            player->selectVideo(item);
    });
    QObject::connect(main, &MainController::favoriteRemoved, main, [](const PlaylistItemPtr &item) {
        auto *player = ControllerRegistry::instance().find<VideoPlayerController>();
        if (player && player->currentItem() && player->currentItem()->link() == item->link())
            player->setIsFavorite(false);
    });
}
} // namespace AppBindings
