// Serves the demo: the five corpus playlists with every logo and stream
// address rewritten to this server, generated logos, test channels (HLS and
// MP4 made with ffmpeg, and channels that fail the ways real ones do), and
// a stand-in backend with a configuration, a message and a promotion.
#include "appwrite_standin.h"
#include "gzip_body.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QBuffer>
#include <cstdio>
#include <iterator>

namespace {

// The two demo ids that main puts in the list first count towards this limit, which leaves 398 for
// ids found in the playlists.
constexpr int kGuideChannels = 400; // the first channels that name a guide id get programmes

// Test channels, in the order stream addresses are handed out.
const QStringList kChannels = {"hls/a",     "hls/b",          "mp4/a", "hls/c", "fail/404", "fail/refused",
                               "fail/html", "fail/vanishing", "hls/a", "mp4/a", "hls/b",    "hls/c"};

// Returns one playlist with its addresses pointed at base, or an empty array when the file can't
// be opened. The maps and guideIds carry over from call to call, so a stream that occurs in
// several playlists gets the same new address in each.
QByteArray rewrite(const QString &file, const QString &base, QHash<QString, int> &logos, QHash<QString, int> &streams,
                   QStringList &guideIds)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The corpus must use CRLF line ends: the branches below look at how each line starts, and the
    // join at the end puts the same line ends back.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    static const QRegularExpression logo(QStringLiteral("tvg-logo=\"([^\"]+)\""));
    static const QRegularExpression anyAddress(QStringLiteral("(https?|rtmp|rtsp)://[^\\s\"]+"));
    QStringList out;
    out.reserve(lines.size());
    static const QRegularExpression tvgId(QStringLiteral("tvg-id=\"([^\"]+)\""));
    for (QString line : lines) {
        if (line.startsWith(QLatin1String("#EXTM3U"))) {
            line = QStringLiteral("#EXTM3U x-tvg-url=\"%1/guide.xml.gz\"").arg(base); // the demo's own guide
        } else if (line.startsWith(QLatin1String("#EXTINF"))) {
            const auto id = tvgId.match(line);
            if (id.hasMatch() && guideIds.size() < kGuideChannels && !guideIds.contains(id.captured(1)))
                guideIds << id.captured(1);
            // The logo address is captured before the next line replaces every address in the
            // entry, the logo's own included. The attribute passes through base/elsewhere on its
            // way to base/logo/1.png; matching it later would file different logos under that one
            // address.
            const auto m = logo.match(line);
            line.replace(anyAddress, base + QStringLiteral("/elsewhere"));
            if (m.hasMatch()) {
                // Numbers start at 1 and follow the order of first sight: the first logo finds an
                // empty map and gets 0 + 1, a repeated one gets its old number back, and inserting
                // it again changes nothing.
                const int id = logos.value(m.captured(1), int(logos.size()) + 1);
                logos.insert(m.captured(1), id);
                line.replace(logo, QStringLiteral("tvg-logo=\"%1/logo/%2.png\"").arg(base).arg(id));
            }
        } else if (line.startsWith(QLatin1Char('#'))) {
            line.replace(anyAddress, base + QStringLiteral("/elsewhere"));
        } else if (!line.isEmpty()) {
            // Each channel its own address (a query the server ignores): the
            // guide, the headers and the failure marks are kept by address.
            const int id = streams.value(line, int(streams.size()));
            // Numbers start at 0 here, so the first twelve distinct addresses run through
            // kChannels in order and the thirteenth, number 12, begins again: 12 % 12 = 0 gives
            // hls/a. Numbers 4 and 16 both give fail/404.
            streams.insert(line, id);
            const QString channel = kChannels.at(id % kChannels.size());
            // The refused channel relies on nothing listening on port 9 of this machine. The
            // others get a playlist path: number 1 becomes base/hls/b/index.m3u8?1.
            line = channel == QLatin1String("fail/refused")
                       ? QStringLiteral("http://127.0.0.1:9/live.m3u8")
                       : QStringLiteral("%1/%2/index.m3u8?%3").arg(base, channel).arg(id);
            if (channel.startsWith(QLatin1String("mp4")))
                line = QStringLiteral("%1/media/test-a.mp4?%2").arg(base).arg(id);
        }
        out << line;
    }
    return out.join(QStringLiteral("\r\n")).toUtf8();
}

// A programme guide around the time it is asked for: a day of made-up
// programmes for the first channels that name a guide id, gzip-compressed
// as the collection's guide is, with times in a +01:00 offset.
QByteArray guideXml(const QStringList &ids)
{
    static const char *const kTitles[] = {
        "Morning News", "Weather",    "The Big Match", "Cooking with Ana", "Documentary: Deep Sea", "Evening News",
        "Late Movie",   "Quiz Night", "Music Hour",    "Kids' Corner",     "Talk of the Town",      "Travel Diaries"};
    static const int kMinutes[] = {30, 45, 60, 90, 25, 120};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Three hours back, then down to the full hour: asked at 14:37:20 UTC, the guide starts at
    // 11:00:00, so there are past programmes as well as a current one.
    const QDateTime first = now.addSecs(-3 * 3600 - now.time().minute() * 60 - now.time().second());
    // The offset in the format is plain text and has to agree with the 3600 seconds: 11:00 UTC is
    // written as 120000 +0100.
    const auto xmltv = [](const QDateTime &t) {
        return t.toOffsetFromUtc(3600).toString(QStringLiteral("yyyyMMddHHmmss +0100")).toUtf8();
    };
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"telvanto-demo\">\n";
    for (int c = 0; c < ids.size(); ++c)
        xml += "<channel id=\"" + ids[c].toHtmlEscaped().toUtf8() + "\"><display-name>" +
               ids[c].toHtmlEscaped().toUtf8() + "</display-name></channel>\n";
    for (int c = 0; c < ids.size(); ++c) {
        QDateTime start = first;
        // Programmes follow one another without gaps, and the last may end after the 26 hours.
        // Adding c shifts lengths and titles from channel to channel: channel 1 starts with 45
        // minutes of title 5, Evening News, then 60 minutes of title 6, Late Movie.
        for (int i = 0; start < now.addSecs(26 * 3600); ++i) {
            const QDateTime stop = start.addSecs(kMinutes[(c + i) % std::size(kMinutes)] * 60);
            xml += "<programme start=\"" + xmltv(start) + "\" stop=\"" + xmltv(stop) + "\" channel=\"" +
                   ids[c].toHtmlEscaped().toUtf8() + "\"><title lang=\"en\">" +
                   QByteArray(kTitles[(c * 5 + i) % std::size(kTitles)]).replace("'", "&apos;") +
                   "</title><desc lang=\"en\">Made up for the demo.</desc></programme>\n";
            start = stop;
        }
    }
    return xml + "</tv>\n";
}

QByteArray logoPng(int id)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    // Steps of 47 degrees keep neighbouring numbers apart in colour, and as 47 and 360 share no
    // factor a hue comes back only after 360 logos: 1 gives 47, 2 gives 94, 8 gives 376 - 360 =
    // 16.
    image.fill(QColor::fromHsv((id * 47) % 360, 170, 220));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(id % 1000));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Prepares the data before the event loop starts: the media server first, because its address goes
// into the rewritten lines, then the playlists and the handler that serves them, and last the
// backend with its notices.
int main(int argc, char *argv[])
{
    // The platform is chosen when the application object is created, so this must come first. That
    // object is needed for the text drawn in logoPng, and with offscreen it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({{"corpus", "corpus folder", "dir"},
                     {"media", "media folder", "dir"},
                     {"port", "playlist and media port", "port", "8765"},
                     {"backend-port", "backend port", "port", "8766"},
                     {"version", "the valid versions in the configuration", "list", "1.0.0"},
                     {"no-notices", "no message and no promotion (the launch benchmark)"}});
    args.process(app);

    LoopbackServer server;
    if (!server.start(LoopbackServer::Mode::Plain, quint16(args.value("port").toUInt())))
        return 1;
    const QString base = server.baseUrl();
    const QString media = args.value("media");

    QHash<QString, int> logos, streams;
    QHash<QByteArray, QByteArray> playlists;
    // These two ids belong to entries inserted by hand further down, which rewrite never sees.
    // Placing them first also keeps a full list from shutting them out.
    QStringList guideIds = {QStringLiteral("demo.agent"), QStringLiteral("demo.tracks")};
    // Keys are whole request paths, so the handler looks a playlist up directly. A corpus file
    // that can't be read leaves an empty playlist rather than stopping the server.
    for (const char *name :
         {"index.m3u", "index.category.m3u", "index.language.m3u", "index.country.m3u", "index.region.m3u"})
        playlists.insert(QByteArray("/iptv/") + name,
                         rewrite(args.value("corpus") + "/" + name, base, logos, streams, guideIds));

    // Channels first in "All Channels" for what the collection needs beyond
    // plain streams: one that needs its own user agent and referrer, the same
    // stream asked for with a wrong user agent (it fails and gets its mark),
    // and one with two audio tracks and a subtitle track.
    const QByteArray demoAgent = "Mozilla/5.0 (X11; Linux x86_64, Telvanto demo) Gecko/20100101 Firefox/128.0";
    const QByteArray demoReferrer = base.toUtf8() + "/portal/";
    {
        QByteArray &all = playlists["/iptv/index.m3u"];
        // Just past the header line, so the demo entries lead the list. In an empty playlist
        // indexOf gives -1, the sum is 0 and the entries go in at the start.
        const qsizetype headerEnd = all.indexOf('\n') + 1;
        const QByteArray logo = base.toUtf8() + "/logo/";
        // The ?wrong query gives the refused entry an address of its own, so that its failure mark
        // doesn't fall on the first entry, which has the same path. Logos 1 to 3 are among those
        // the handler draws.
        all.insert(headerEnd, "#EXTINF:-1 tvg-id=\"demo.agent\" tvg-logo=\"" + logo +
                                  "1.png\" group-title=\"Demo\",Demo: needs its user agent\r\n"
                                  "#EXTVLCOPT:http-user-agent=" +
                                  demoAgent +
                                  "\r\n"
                                  "#EXTVLCOPT:http-referrer=" +
                                  demoReferrer + "\r\n" + base.toUtf8() +
                                  "/guarded/index.m3u8\r\n"
                                  "#EXTINF:-1 tvg-logo=\"" +
                                  logo +
                                  "2.png\" group-title=\"Demo\",Demo: wrong user agent\r\n"
                                  "#EXTVLCOPT:http-user-agent=SomeOtherPlayer/1.0\r\n"
                                  "#EXTVLCOPT:http-referrer=" +
                                  demoReferrer + "\r\n" + base.toUtf8() +
                                  "/guarded/index.m3u8?wrong\r\n"
                                  "#EXTINF:-1 tvg-id=\"demo.tracks\" tvg-logo=\"" +
                                  logo + "3.png\" group-title=\"Demo\",Demo: audio and subtitle tracks\r\n" +
                                  base.toUtf8() + "/media/tracks.mkv\r\n");
    }

    server.setHandler([&](const HttpRequest &r) -> HttpResponse {
        QByteArray path = r.path;
        if (path.startsWith("/guarded/")) {
            // As the servers that refuse other players: 403 unless both match.
            if (r.header("user-agent") != demoAgent || r.header("referer") != demoReferrer)
                return HttpResponse::text("forbidden", "text/plain", 403);
            // The prefix /guarded/ is nine characters long, so /guarded/index.m3u8 becomes
            // /hls/a/index.m3u8 and goes on to the media branch below. A segment asked for under
            // /guarded/ has to pass the same check.
            path = "/hls/a/" + path.mid(9);
        }
        if (path == "/guide.xml.gz") {
            HttpResponse guide =
                HttpResponse::text(gzipped(guideXml(guideIds), Z_DEFAULT_COMPRESSION), "application/gzip");
            // HTTP dates have English day and month names, hence the C locale, and are in UTC,
            // which the quoted GMT states.
            guide.headers << qMakePair(
                QByteArray("Last-Modified"),
                QLocale::c()
                    .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                    .toLatin1());
            return guide;
        }
        if (playlists.contains(path))
            return HttpResponse::text(playlists.value(path), "audio/x-mpegurl");
        if (path.startsWith("/logo/")) {
            const int id = path.mid(6).split('.').value(0).toInt();
            if (id % 9 == 4)
                return HttpResponse::notFound(); // some logos are gone, as on the real collection
            return HttpResponse::text(logoPng(id), "image/png");
        }
        if (path.startsWith("/hls/") || path.startsWith("/media/")) {
            HttpResponse file;
            file.filePath = media + QString::fromUtf8(path);
            file.headers = {qMakePair(QByteArray("Content-Type"), path.endsWith(".m3u8")
                                                                      ? QByteArray("application/vnd.apple.mpegurl")
                                                                      : QByteArray("video/mp2t"))};
            if (path.endsWith(".mkv"))
                file.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("video/x-matroska"))};
            if (path.endsWith(".mp4"))
                file.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("video/mp4"))};
            return file;
        }
        if (path == "/fail/html/index.m3u8")
            return HttpResponse::text("<!doctype html><html><body><h1>Welcome</h1></body></html>", "text/html");
        if (path.startsWith("/fail/vanishing/")) {
            // The playlist lists segments that are gone after the first one.
            if (path.endsWith("index.m3u8")) {
                HttpResponse file;
                file.filePath = media + "/hls/a/index.m3u8";
                return file;
            }
            if (path.endsWith("seg0.ts")) {
                HttpResponse file;
                file.filePath = media + "/hls/a/seg0.ts";
                return file;
            }
            return HttpResponse::notFound();
        }
        // This is also how the fail/404 channels and the /elsewhere addresses fail.
        return HttpResponse::notFound();
    });

    LoopbackServer backendServer;
    if (!backendServer.start(LoopbackServer::Mode::Plain, quint16(args.value("backend-port").toUInt())))
        return 1;
    AppwriteStandIn backend(&backendServer);
    backend.config = nlohmann::ordered_json{{"version", args.value("version").toStdString()},
                                            {"dev_site_url", "https://kesmor.dev"},
                                            {"update_url", "https://kesmor.dev/telvanto/download"},
                                            {"telegram_url", "https://t.me/kesmor_dev"}};
    // A nullptr becomes a JSON null, so both notices have the same members, used or not.
    backend.notices = {
        {{"msg_type", "promotion"},
         {"count", 1},
         {"title", "Welcome to Telvanto"},
         {"msg", "Thousands of free channels, one click away. Pick a category on the left to start."},
         {"img_url", (base + "/logo/7.png").toStdString()},
         {"btn_text", nullptr},
         {"btn_url", nullptr}},
        {{"msg_type", "message"},
         {"count", 1},
         {"title", "What's new"},
         {"msg", "Favourites and the history strip now survive restarts."},
         {"img_url", nullptr},
         {"btn_text", "Read more"},
         {"btn_url", "https://kesmor.dev/telvanto/news"}},
    };
    if (args.isSet("no-notices"))
        backend.notices.clear();
    std::printf("playlists and channels: %s\nbackend: %s\n", qPrintable(base), qPrintable(backend.endpoint()));
    std::printf("TELVANTO_PLAYLIST_BASE_URL=%s\n", qPrintable(base));
    // Output to a pipe or file is buffered, and exec keeps running while the demo is served, so
    // without the flush a script waiting for these lines would not see them.
    std::fflush(stdout);
    const auto &ids = backend.ids();
    std::printf("export TELVANTO_APPWRITE_ENDPOINT=%s TELVANTO_APPWRITE_PROJECT_ID=%s "
                "TELVANTO_APPWRITE_DATABASE_ID=%s TELVANTO_REMOTE_CONFIG_COLLECTION_ID=%s "
                "TELVANTO_REMOTE_CONFIG_DOCUMENT_ID=%s TELVANTO_MESSAGE_COLLECTION_ID=%s\n",
                qPrintable(backend.endpoint()), qPrintable(ids.project), qPrintable(ids.database),
                qPrintable(ids.configCollection), qPrintable(ids.configDocument), qPrintable(ids.messageCollection));
    std::fflush(stdout);
    return app.exec();
}
