#pragma once
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"

#include <memory>

// A main controller and the remote side it is handed, paired as AppBindings
// pairs them, outside the registry. -> reaches the main controller, which is
// freed first.
struct MainWithRemote
{
    std::unique_ptr<RemoteController> remote = std::make_unique<RemoteController>(nullptr);
    std::unique_ptr<MainController> main = std::make_unique<MainController>(remote.get(), nullptr);

    MainController *operator->() const { return main.get(); }
};
