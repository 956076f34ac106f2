#pragma once

// Registers the lazily created controllers: HomeController, then
// VideoPlayerController, and hands the main controller's channel choices to
// the player. Run once, after the MainController is put, when the root view
// is first built.
namespace AppBindings {
void dependencies();
}
