#include "app_bindings.h"

#include "controllers/channel_memory.h"
#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/guide_grid.h"
#include "controllers/history_names.h"
#include "controllers/home_controller.h"
#include "controllers/main_controller.h"
#include "controllers/programme_guide.h"
#include "controllers/remote_controller.h"
#include "controllers/source_controller.h"
#include "platform/secret_store.h"
#include "controllers/video_player_controller.h"

#include <QPointer>

namespace AppBindings {
namespace {
VideoPlayerController *createPlayerController(MainController *main, SourceController *sourceController)
{
    const QPointer<ChannelMemory> memory = ChannelMemory::instance();
    const QPointer<SourceController> sources = sourceController;
    auto fileToOpen = [memory, sources](const QString &link) {
        FileToOpen file = memory ? memory->fileToOpen(link) : FileToOpen{link, {}, {}};
        if (sources) // an account's address, a file's local media
            sources->prepareToOpen(link, &file);
        return file;
    };
    auto *player = new VideoPlayerController(main, main ? main->lists() : nullptr, fileToOpen, nullptr);
    memory->attach(player);                     // failure marks and track choices
    ProgrammeGuide::instance()->attach(player); // now and next of the channel playing
    return player;
}
} // namespace

void dependencies()
{
    auto &registry = ControllerRegistry::instance();
    // The remote side first: the main controller's start, which begins as it
    // is put, calls its steps and waits for its configuration.
    auto *remote = registry.put(new RemoteController(nullptr));
    auto *main = registry.put(new MainController(remote, nullptr));
    registry.lazyPut<HomeController>([remote] { return new HomeController(remote, nullptr); });
    // The user's sources: the main controller's start has opened the preferences.
    SourceController *sources = nullptr;
    if (main)
        sources = registry.put(
            new SourceController(main, main->prefs(), new SecretStore(QStringLiteral("Telvanto"), main), nullptr));
    // The player is created at the first channel chosen.
    registry.lazyPut<VideoPlayerController>([main, sources] { return createPlayerController(main, sources); });
    HistoryNames::create(nullptr, nullptr)->setLists(main ? main->lists() : nullptr);
    if (!main)
        return;
    GuideGrid::instance()->attach(main, ProgrammeGuide::instance()); // rows from the list shown
    QObject::connect(GuideGrid::instance(), &GuideGrid::replayRequested, main,
                     [](const PlaylistItemPtr &channel, const QString &link, const QString &title) {
                         if (auto *player = ControllerRegistry::instance().find<VideoPlayerController>())
                             player->selectVideo(channel, link, title);
                     });
    QObject::connect(main, &MainController::channelChosen, main, [](const PlaylistItemPtr &item) {
        if (auto *player = ControllerRegistry::instance().find<VideoPlayerController>())
            player->selectVideo(item);
    });
    QObject::connect(main, &MainController::playlistKept, main,
                     [](const StreamHeadersList &headers, const GuideRefs &guide) {
                         ChannelMemory::instance()->addStreamHeaders(headers);
                         ProgrammeGuide::instance()->addPlaylist(guide); // loads a moment after the list is shown
                     });
}
} // namespace AppBindings
