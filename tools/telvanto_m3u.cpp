// telvanto-m3u: shows what the program reads from a playlist.
//   telvanto-m3u [--count|--options] URL    downloads it with the program's loader
//   telvanto-m3u [--count|--options] FILE   reads a file as an answer naming no charset
// Prints each record's stored JSON text, one per line, in playlist order.
// --options prints instead, for each address whose entry asks for HTTP
// headers, one JSON object: {"link":...,"user-agent":...,"referrer":...}.
#include "base/memory_release.h"
#include "catalogue/api_provider.h"
#include "catalogue/m3u_parser.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

enum class Output { Records, Count, Options };

static int report(const std::optional<PlaylistItems> &items, const QString &error, Output output,
                  const StreamHeadersList &headers)
{
    if (!items) {
        std::fprintf(stderr, "An error occurred while loading the playlist.\n%s\n", qPrintable(error));
        return 1;
    }
    QTextStream out(stdout);
    if (output == Output::Count) {
        out << items->size() << '\n';
    } else if (output == Output::Options) {
        for (const StreamHeadersEntry &e : headers) {
            nlohmann::ordered_json o{{"link", e.link.toStdString()}};
            if (!e.headers.userAgent.isEmpty())
                o["user-agent"] = e.headers.userAgent.toStdString();
            if (!e.headers.referrer.isEmpty())
                o["referrer"] = e.headers.referrer.toStdString();
            out << QString::fromStdString(o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << '\n';
        }
    } else {
        for (const PlaylistItemPtr &item : *items)
            out << item->toJsonText() << '\n';
    }
    return 0;
}

static QCoro::Task<> download(ApiProvider *api, QString url, Output output)
{
    const PlaylistResult result = co_await api->fetchPlaylist(url);
    QCoreApplication::exit(report(result.items, result.error, output, result.headers));
}

int main(int argc, char *argv[])
{
    // The arguments as QCoreApplication::arguments() gives them on Unix. The
    // application object is built only for a download: a file needs no event
    // loop, and building it took a tenth of the tool's run.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool countOnly = args.removeAll(QStringLiteral("--count")) > 0;
    const bool options = args.removeAll(QStringLiteral("--options")) > 0;
    if (args.size() != 1 || (countOnly && options)) {
        std::fprintf(stderr, "usage: telvanto-m3u [--count|--options] URL|FILE\n");
        return 2;
    }
    const Output output = countOnly ? Output::Count : options ? Output::Options : Output::Records;
    const QString source = args.first();
    const QUrl url(source);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        QCoreApplication app(argc, argv);
        ApiProvider api;
        QTimer::singleShot(0, [&] { download(&api, source, output); });
        return app.exec();
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "An error occurred while loading the playlist.\n%s\n", qPrintable(file.errorString()));
        return 1;
    }
    QString error;
    // One large input, then the process ends: the heap is prepared once for
    // the text and the records (together about five times the file), and a
    // regular file is mapped rather than copied.
    prepareHeapForOneShot(std::size_t(file.size()) * 6);
    const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()) : file.readAll();
    const auto text = decodePlaylistBody(bytes, QByteArray(), &error);
    if (!text)
        return report(std::nullopt, error, output, {});
    StringPool pool;
    StreamHeadersList headers;
    const auto items = parseM3u(*text, &pool, &error, output == Output::Options ? &headers : nullptr);
    const int code = report(items, error, output, headers);
    // Nothing is left to do: the records, their texts and the playlist's
    // text go with the process instead of being freed one by one, which
    // took a tenth of the run.
    std::fflush(stdout);
    std::_Exit(code);
}
