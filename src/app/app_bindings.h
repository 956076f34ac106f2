#pragma once

// Registers the lazily created controllers: HomeController, then
// VideoPlayerController. Run once, when the root view is first built.
namespace AppBindings {
void dependencies();
}
