#pragma once

// Who talks to whom. Creates and registers the RemoteController and the
// MainController it is handed (whose start begins at once), registers the
// lazily created controllers (HomeController, handed the remote side, then
// VideoPlayerController) and connects the controllers to each other and to
// the run's memories, which none of them looks up itself:
//  - the main controller's channel choices go to the player controller;
//  - each playlist it keeps hands its stream headers to ChannelMemory and its
//    guide references to ProgrammeGuide;
//  - the history strip's names come from the main controller's history;
//  - the player controller opens links as ChannelMemory says (address,
//    headers, track choices), and both memories follow it.
// Run once, before the root view is first built.
namespace AppBindings {
void dependencies();
}
