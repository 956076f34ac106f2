#include "app_bindings.h"

#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/home_controller.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"

namespace AppBindings {
void dependencies()
{
    auto &registry = ControllerRegistry::instance();
    auto *main = registry.find<MainController>();
    registry.lazyPut<HomeController>([main] { return new HomeController(main, nullptr); });
    // The player is created at the first channel chosen.
    registry.lazyPut<VideoPlayerController>(
        [main] { return new VideoPlayerController(main, main ? main->lists() : nullptr, nullptr); });
    if (!main)
        return;
    QObject::connect(main, &MainController::channelChosen, main, [](const PlaylistItemPtr &item) {
        if (auto *player = ControllerRegistry::instance().find<VideoPlayerController>())
            player->selectVideo(item);
    });
}
} // namespace AppBindings
