// telvanto-m3u-fetch: the download half of telvanto-m3u, which runs it for
// an http(s) address so that reading a file loads no network library.
//   telvanto-m3u-fetch [--count|--options] URL   downloads it with the program's loader
#include "catalogue/playlist_loader.h"
#include "m3u_output.h"

#include <QCoreApplication>
#include <QTimer>

static QCoro::Task<> download(PlaylistLoader *api, QString url, M3uOutput output)
{
    const PlaylistResult result = co_await api->fetchPlaylist(url);
    QCoreApplication::exit(printPlaylist(result.items, result.error, output, result.headers));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto args = readM3uArguments(argc, argv);
    if (!args)
        return 2;
    PlaylistLoader api;
    QTimer::singleShot(0, [&] { download(&api, args->source, args->output); });
    return app.exec();
}
