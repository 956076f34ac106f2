// telvanto-m3u: shows what the program reads from a playlist.
//   telvanto-m3u [--count] URL    downloads it with the program's loader
//   telvanto-m3u [--count] FILE   reads a file as an answer naming no charset
// Prints each record's stored JSON text, one per line, in playlist order.
#include "catalogue/api_provider.h"
#include "catalogue/m3u_parser.h"
#include "platform/memory_release.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

static int report(const std::optional<PlaylistItems> &items, const QString &error, bool countOnly)
{
    if (!items) {
        std::fprintf(stderr, "An error occurred while loading the playlist.\n%s\n", qPrintable(error));
        return 1;
    }
    QTextStream out(stdout);
    if (countOnly) {
        out << items->size() << '\n';
    } else {
        for (const PlaylistItemPtr &item : *items)
            out << item->toJsonText() << '\n';
    }
    return 0;
}

static QCoro::Task<> download(ApiProvider *api, QString url, bool countOnly)
{
    const PlaylistResult result = co_await api->fetchPlaylist(url);
    QCoreApplication::exit(report(result.items, result.error, countOnly));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool countOnly = args.removeAll(QStringLiteral("--count")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: telvanto-m3u [--count] URL|FILE\n");
        return 2;
    }
    const QString source = args.first();
    const QUrl url(source);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        ApiProvider api;
        QTimer::singleShot(0, [&] { download(&api, source, countOnly); });
        return app.exec();
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "An error occurred while loading the playlist.\n%s\n",
                     qPrintable(file.errorString()));
        return 1;
    }
    QString error;
    // One large input, then the process ends: the heap is prepared once for
    // the text and the records (together about five times the file), and a
    // regular file is mapped rather than copied.
    prepareHeapForOneShot(std::size_t(file.size()) * 6);
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                                    : file.readAll();
    const auto text = decodePlaylistBody(bytes, QByteArray(), &error);
    if (!text)
        return report(std::nullopt, error, countOnly);
    StringPool pool;
    const int code = report(parseM3u(*text, &pool, &error), error, countOnly);
    // Nothing is left to do: the records, their texts and the playlist's
    // text go with the process instead of being freed one by one, which
    // took a tenth of the run.
    std::fflush(stdout);
    std::_Exit(code);
}
