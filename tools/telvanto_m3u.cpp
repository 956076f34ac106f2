// telvanto-m3u: shows what the program reads from a playlist.
//   telvanto-m3u [--count|--options] URL    downloads it with the program's loader
//   telvanto-m3u [--count|--options] FILE   reads a file as an answer naming no charset
// Prints each record's stored JSON text, one per line, in playlist order.
// --options prints instead, for each address whose entry asks for HTTP
// headers, one JSON object: {"link":...,"user-agent":...,"referrer":...}.
//
// Reading a file needs Qt Core only; loading Qt Network and its libraries
// took as long as reading a 3 MB playlist, so an address is handed to
// telvanto-m3u-fetch, found beside this program or where it is installed.
#include "base/memory_release.h"
#include "playlist/playlist_body.h"
#include "playlist/string_pool.h"
#include "m3u_output.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

static int runFetcher(int argc, char *argv[])
{
    const QString fetcher = QStringLiteral("telvanto-m3u-fetch");
    QString dir;
    {
        QCoreApplication app(argc, argv);
        dir = QCoreApplication::applicationDirPath();
    }
    for (const QString &candidate :
         {dir + u'/' + fetcher, dir + QStringLiteral("/" TELVANTO_FETCHER_FROM_BINDIR "/") + fetcher}) {
        if (!QFileInfo(candidate).isExecutable())
            continue;
        QByteArray path = QFile::encodeName(candidate);
        argv[0] = path.data();
        execv(path.constData(), argv);
        std::fprintf(stderr, "telvanto-m3u: could not run %s: %s\n", path.constData(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "telvanto-m3u: %s, which downloads playlists, is not installed beside %s\n",
                 qPrintable(fetcher), qPrintable(dir));
    return 1;
}

int main(int argc, char *argv[])
{
    const auto args = readM3uArguments(argc, argv);
    if (!args)
        return 2;
    if (isWebAddress(args->source))
        return runFetcher(argc, argv);
    QFile file(args->source);
    if (!file.open(QIODevice::ReadOnly))
        return printPlaylist(std::nullopt, file.errorString(), args->output, {});
    QString error;
    // One large input, then the process ends: the heap is prepared once for
    // the records, and a regular file is mapped rather than copied. Records
    // of new channels take about 2.3 times their bytes; a playlist beyond a
    // few megabytes repeats its channels (the region one needs about 11 MB for its
    // 14.5), so past 16 MB pages are left to come as the parse asks for them.
    prepareHeapForOneShot(std::min<std::size_t>(std::size_t(file.size()) * 3, 16u << 20));
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()) : file.readAll();
    StringPool pool;
    StreamHeadersList headers;
    const auto items =
        parsePlaylistBody(bytes, QByteArray(), &pool, &error, args->output == M3uOutput::Options ? &headers : nullptr);
    const int code = printPlaylist(items, error, args->output, headers);
    // Nothing is left to do: the records and their texts go with the
    // process instead of being freed one by one, which took a tenth of the run.
    std::fflush(stdout);
    std::_Exit(code);
}
