/*
 * Turns a command line into a source and an output mode, and prints a loaded playlist in that
 * mode. Callers read the arguments first, use the address test to choose between downloading and
 * opening a file, then pass the result to the printer. Results go to stdout and messages to
 * stderr, so piped output holds only data.
 */
#include "m3u_output.h"

#include <QStringList>
#include <QTextStream>
#include <QUrl>
#include <cstdio>
#include <nlohmann/json.hpp>

std::optional<M3uArguments> readM3uArguments(int argc, char *argv[])
{
    // The arguments as QCoreApplication::arguments() gives them on Unix,
    // without building the application object a file does not need.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Flags are removed wherever they stand, even repeated, so `a.m3u --count` leaves one
    // argument, the source.
    const bool countOnly = args.removeAll(QStringLiteral("--count")) > 0;
    const bool options = args.removeAll(QStringLiteral("--options")) > 0;
    if (args.size() != 1 || (countOnly && options)) {
        std::fprintf(stderr, "usage: telvanto-m3u [--count|--options] URL|FILE\n");
        return std::nullopt;
    }
    return M3uArguments{countOnly ? M3uOutput::Count : options ? M3uOutput::Options : M3uOutput::Records, args.first()};
}

bool isWebAddress(const QString &source)
{
    const QUrl url(source);
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

int printPlaylist(const std::optional<PlaylistItems> &items, const QString &error, M3uOutput output,
                  const StreamHeadersList &headers)
{
    // Only a missing list is a failure; an empty one prints 0 under Count and returns 0.
    if (!items) {
        std::fprintf(stderr, "An error occurred while loading the playlist.\n%s\n", qPrintable(error));
        return 1;
    }
    // The destructor flushes this into stdio's buffer, so a caller ending with _Exit must still
    // call fflush.
    QTextStream out(stdout);
    if (output == M3uOutput::Count) {
        out << items->size() << '\n';
    } else if (output == M3uOutput::Options) {
        for (const StreamHeadersEntry &e : headers) {
            nlohmann::ordered_json o{{"link", e.link.toStdString()}};
            if (!e.headers.userAgent.isEmpty())
                o["user-agent"] = e.headers.userAgent.toStdString();
            if (!e.headers.referrer.isEmpty())
                o["referrer"] = e.headers.referrer.toStdString();
            // Indent -1 keeps each object on one line; `replace` substitutes invalid UTF-8 instead
            // of throwing.
            out << QString::fromStdString(o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) << '\n';
        }
    } else {
        for (const PlaylistItemPtr &item : *items)
            out << item->toJsonText() << '\n';
    }
    return 0;
}
