#include "app_bindings.h"

#include "app/controller_registry.h"
#include "controllers/home_controller.h"
#include "controllers/video_player_controller.h"

namespace AppBindings {
void dependencies()
{
    auto &registry = ControllerRegistry::instance();
    registry.lazyPut<HomeController>([] { return new HomeController(nullptr); });
    registry.lazyPut<VideoPlayerController>([] { return new VideoPlayerController(nullptr); });
}
} // namespace AppBindings
