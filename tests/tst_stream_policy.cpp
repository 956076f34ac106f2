// What a downloaded playlist may make the player do: which addresses reach
// libmpv, which header values are sent (and which one wins when several
// places name one), and how large a picture buffer a stream can ask for.
#include "base/stream_address_policy.h"
#include "controllers/channel_memory.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "playlist/m3u_parser.h"
#include "playlist/stream_options.h"
#include "player/video_surface.h"

#include <QUrl>
#include <QtTest>
#include <clocale>

class TestStreamPolicy : public QObject
{
    Q_OBJECT

    enum class Form { Attribute, OptionLine, Pipe };
    static constexpr const char *kAddress = "http://127.0.0.1:8080/live/x.m3u8";

    // A one-channel playlist asking for `field` = `value` in the given form.
    static QByteArray playlist(Form form, const QByteArray &field, const QByteArray &value)
    {
        const QByteArray address(kAddress);
        switch (form) {
        case Form::Attribute:
            return "#EXTM3U\n#EXTINF:-1 http-" + field + "=\"" + value + "\",Channel\n" + address + "\n";
        case Form::OptionLine:
            return "#EXTM3U\n#EXTINF:-1,Channel\n#EXTVLCOPT:http-" + field + "=" + value + "\n" + address + "\n";
        case Form::Pipe:
            return "#EXTM3U\n#EXTINF:-1,Channel\n" + address + "|" + (field == "referrer" ? "Referer" : "User-Agent") +
                   "=" + QUrl::toPercentEncoding(QString::fromLatin1(value)) + "\n";
        }
        return {};
    }

    static QStringList described(const FileOptions &options)
    {
        QStringList out;
        for (const FileOption &o : options)
            out << QString::fromLatin1(o.name) + u'=' + o.value;
        return out;
    }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C"); // as the program does: libmpv refuses other numeric locales
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("localMedia"); // the rules of a playlist chosen on this machine
        QTest::addColumn<QString>("opened");  // what libmpv gets; empty: refused
        for (const QString &scheme : StreamAddressPolicy::networkSchemes()) {
            const QString address = scheme + "://example.net:1234/live/x";
            QTest::addRow("%s", qPrintable(scheme)) << address << false << address;
        }
        QTest::newRow("scheme in capitals") << "HTTP://Example.net/x" << false << "http://Example.net/x";
        QTest::newRow("user and password") << "https://u:p@host/x?y=1#z" << false << "https://u:p@host/x?y=1#z";
        QTest::newRow("IPv6 host") << "rtsp://[::1]:554/s" << false << "rtsp://[::1]:554/s";
        QTest::newRow("multicast with @") << "udp://@239.0.0.1:1234" << false << "udp://@239.0.0.1:1234";
        QTest::newRow("pipe kept in the path") << "http://a/x|http://b" << false << "http://a/x|http://b";
        // Not a network stream, or not one libmpv takes for a URL.
        const char *const refused[] = {
            "http:/x",
            "http:x",
            "//host/x",
            " http://host/x",
            "http://",
            "http:///x",
            "http://:80/x",
            "http://@/x",
            "http://u@:80/x",
            "http://[]/x",
            "http://host/x\r\nX-Injected: 1",
            "http://host/a\tb",
            "http://host/a\x7f",
            "",
            "file:///x",
            "FILE:///etc/passwd",
            "file://localhost/x",
            "/abs/x.ts",
            "rel/x.ts",
            "./x.ts",
            "-",
            "C:\\x",
            "c:/x",
            "av://lavfi:color=s=16x16:d=1,metadata=mode=print:file=/tmp/x",
            "lavf://http://host/x",
            "ffmpeg://http://host/x",
            "fd://3",
            "fdclose://3",
            "edl://x;y",
            "mf://*.jpg",
            "memory://#EXTM3U",
            "subfile,,start,0,end,10,,:http://host/x",
            "concat:http://a|http://b",
            "data:video/mp2t;base64,AAAA",
            "appending://x",
            "ytdl://x",
            "dvd://",
            "cdda://",
            "bd://",
            "smb://host/share/x",
            "ftp://host/x",
            "tcp://host:1",
            "crypto+http://host/x",
            "gopher://host/",
        };
        for (const char *address : refused) {
            QByteArray shown; // control characters written out, so the row's name stays on one line
            for (const char *c = address; *c; ++c)
                shown += uchar(*c) < 0x20 || *c == 0x7f ? "\\x" + QByteArray::number(uchar(*c), 16) : QByteArray(1, *c);
            QTest::addRow("refused: %s", shown.constData()) << QString::fromUtf8(address) << false << QString();
        }
        // The seam for local playlists: files, and still nothing else.
        QTest::newRow("local rules: absolute path") << "/abs/x.ts" << true << "/abs/x.ts";
        QTest::newRow("local rules: file URL") << "file:///abs/x.ts" << true << "file:///abs/x.ts";
        QTest::newRow("local rules: network") << "http://host/x" << true << "http://host/x";
        QTest::newRow("local rules: relative path") << "rel/x.ts" << true << QString();
        QTest::newRow("local rules: remote file URL") << "file://host/x" << true << QString();
        QTest::newRow("local rules: av") << "av://lavfi:color" << true << QString();
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, localMedia);
        QFETCH(QString, opened);
        StreamAddressRules rules;
        rules.localMedia = localMedia;
        const StreamAddressVerdict verdict = StreamAddressPolicy::check(address, rules);
        QCOMPARE(verdict.address, opened);
        QCOMPARE(verdict.allowed(), !opened.isEmpty());
        QCOMPARE(verdict.refusal.isEmpty(), !opened.isEmpty()); // a refusal always says why
    }

    // Each form a playlist has to ask for a header, with a value that would
    // end the header line or has no place in one. A line break inside an
    // attribute or an option line ends the playlist's line itself, so those
    // values never hold one; what follows is not taken for the address.
    void headerValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("userAgent"); // sent
        QTest::addColumn<QString>("referrer");  // sent
        QTest::addColumn<bool>("dropped");
        const QList<QPair<const char *, Form>> forms{
            {"attribute", Form::Attribute}, {"option line", Form::OptionLine}, {"pipe", Form::Pipe}};
        const QList<QPair<const char *, char>> characters{{"CR", '\r'},  {"LF", '\n'},    {"NUL", '\0'},
                                                          {"TAB", '\t'}, {"ESC", '\x1b'}, {"DEL", '\x7f'}};
        for (const auto &[formName, form] : forms) {
            QTest::addRow("%s, clean", formName)
                << playlist(form, "referrer", "http://portal/") << QString() << "http://portal/" << false;
            for (const auto &[charName, c] : characters) {
                const QByteArray value = "a" + QByteArray(1, c) + "X-Injected: 1";
                QString referrer;
                bool dropped = true;
                if ((c == '\r' || c == '\n') && form != Form::Pipe) {
                    dropped = false;
                    // An option line keeps what comes before the break; an
                    // attribute without its closing quotation mark is none.
                    if (form == Form::OptionLine)
                        referrer = "a";
                }
                QTest::addRow("%s, referrer with %s", formName, charName)
                    << playlist(form, "referrer", value) << QString() << referrer << dropped;
            }
            QTest::addRow("%s, user agent with NUL", formName)
                << playlist(form, "user-agent", QByteArray("Player/1.0\0X-Injected: 1", 25)) << QString() << QString()
                << true;
        }
    }
    void headerValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, userAgent);
        QFETCH(QString, referrer);
        QFETCH(bool, dropped);
        StreamHeadersList list;
        QString error;
        const auto items = parseM3uUtf8(text, nullptr, &error, &list);
        QVERIFY2(items, qPrintable(error));
        QCOMPARE(items->size(), 1);
        const QString link = items->first()->link();
        StreamHeadersRegistry registry;
        registry.merge(list);
        QString why;
        const StreamHeaders sent = headersToSend(registry.headersFor(link), link, &why);
        QCOMPARE(sent.userAgent, userAgent);
        QCOMPARE(sent.referrer, referrer);
        QCOMPARE(!why.isEmpty(), dropped);
        // The address stays the channel's, and it still opens.
        const QString address = splitPipeHeaders(link).address;
        QCOMPARE(address, QString::fromLatin1(kAddress));
        QVERIFY(StreamAddressPolicy::check(address).allowed());
    }

    // Where the address, the entry's attributes, its option lines and an
    // earlier playlist all name a header, the one opened with: the address
    // over a later playlist over an earlier one; within an entry, an option
    // line over an attribute. Playlists are loaded in order, as a run would.
    void whichHeaderWins_data()
    {
        QTest::addColumn<QByteArrayList>("playlists");
        QTest::addColumn<QString>("link"); // the entry's address as written
        QTest::addColumn<QStringList>("options");
        const QString plain = QString::fromLatin1(kAddress);
        const QByteArray a(kAddress);
        const auto entry = [](const QByteArray &attributes, const QByteArray &optionLines, const QByteArray &link) {
            return "#EXTM3U\n#EXTINF:-1" + attributes + ",Channel\n" + optionLines + link + "\n";
        };
        QTest::newRow("none") << QByteArrayList{entry("", "", a)} << plain << QStringList{};
        QTest::newRow("attributes") << QByteArrayList{entry(
                                           " http-user-agent=\"Attr/1\" http-referrer=\"http://attr/\"", "", a)}
                                    << plain << QStringList{"user-agent=Attr/1", "referrer=http://attr/"};
        QTest::newRow("an option line over the attribute")
            << QByteArrayList{entry(" http-user-agent=\"Attr/1\" http-referrer=\"http://attr/\"",
                                    "#EXTVLCOPT:http-user-agent=Opt/1\n", a)}
            << plain << QStringList{"user-agent=Opt/1", "referrer=http://attr/"};
        QTest::newRow("a later playlist's word replaces the earlier one's whole")
            << QByteArrayList{entry(" http-user-agent=\"Early/1\" http-referrer=\"http://early/\"", "", a),
                              entry("", "#EXTVLCOPT:http-user-agent=Late/1\n", a)}
            << plain << QStringList{"user-agent=Late/1"};
        QTest::newRow("a later playlist naming none keeps the earlier")
            << QByteArrayList{entry(" http-user-agent=\"Early/1\"", "", a), entry("", "", a)} << plain
            << QStringList{"user-agent=Early/1"};
        const QByteArray piped = a + "|Referer=http%3A%2F%2Fpipe%2F";
        QTest::newRow("the address over the playlists, header by header")
            << QByteArrayList{entry(" http-user-agent=\"Early/1\" http-referrer=\"http://early/\"", "", piped),
                              entry(" http-user-agent=\"Attr/1\"",
                                    "#EXTVLCOPT:http-user-agent=Opt/1\n#EXTVLCOPT:http-referrer=http://opt/\n", piped)}
            << QString::fromLatin1(piped) << QStringList{"user-agent=Opt/1", "referrer=http://pipe/"};
        QTest::newRow("the address alone")
            << QByteArrayList{entry("", "", a + "|User-Agent=Pipe%2F1")}
            << QString::fromLatin1(a + "|User-Agent=Pipe%2F1") << QStringList{"user-agent=Pipe/1"};
        QTest::newRow("an unsendable value on the address drops the playlist's too")
            << QByteArrayList{entry("", "#EXTVLCOPT:http-user-agent=Opt/1\n", a + "|Referer=a%0D%0Ab")}
            << QString::fromLatin1(a + "|Referer=a%0D%0Ab") << QStringList{};
        QTest::newRow("another address's headers are not taken")
            << QByteArrayList{entry(" http-user-agent=\"Other/1\"", "", a + "?other"), entry("", "", a)} << plain
            << QStringList{};
    }
    void whichHeaderWins()
    {
        QFETCH(QByteArrayList, playlists);
        QFETCH(QString, link);
        QFETCH(QStringList, options);
        ChannelMemory memory(nullptr);
        for (const QByteArray &text : playlists) {
            StreamHeadersList headers;
            QString error;
            const auto items = parseM3uUtf8(text, nullptr, &error, &headers);
            QVERIFY2(items, qPrintable(error));
            QCOMPARE(items->size(), 1);
            memory.addStreamHeaders(headers);
        }
        const FileToOpen file = memory.fileToOpen(link);
        QCOMPARE(file.address, QString::fromLatin1(kAddress));
        QCOMPARE(described(file.options), options);
    }

    // The per-file options reach the server as written, whatever their
    // characters: each value is framed by its length in bytes, so one
    // counted in characters would cut a value short or run into the next.
    // Real libmpv, a loopback server.
    void perFileOptionsArriveWhole_data()
    {
        QTest::addColumn<QString>("userAgent");
        QTest::addColumn<QString>("referrer");
        QTest::newRow("ASCII with the separators") << "Player/1.0 (X11; a=b, \"c\"), 100%"
                                                   << "http://portal/?a=1,b=2";
        QTest::newRow("two-byte letters") << "Плеер/2.0 (Linux; ü)"
                                          << "http://portal/";
        QTest::newRow("three-byte letters") << "播放器/3.0"
                                            << "http://portal/频道";
        QTest::newRow("four-byte letters") << "Player 🎬/4.0 𝄞"
                                           << "http://portal/🎬";
        QTest::newRow("a value that reads as the next option") << "ä,referrer=%3%bad"
                                                               << "http://portal/ö,user-agent=x";
    }
    void perFileOptionsArriveWhole()
    {
        QFETCH(QString, userAgent);
        QFETCH(QString, referrer);
        LoopbackServer server;
        server.setHandler([](const HttpRequest &) { return HttpResponse::notFound(); });
        QVERIFY(server.start());
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::error);
        player.open(server.baseUrl() + "/stream.ts", {{"user-agent", userAgent}, {"referrer", referrer}});
        QTRY_VERIFY2_WITH_TIMEOUT(server.requestCount("/stream.ts") > 0 || !errors.isEmpty(),
                                  "libmpv never asked for the stream", 20000);
        QVERIFY2(server.requestCount("/stream.ts") > 0, qPrintable(errors.value(0).value(0).toString()));
        const HttpRequest &asked = server.requests().constFirst();
        QCOMPARE(QString::fromUtf8(asked.header("user-agent")), userAgent);
        QCOMPARE(QString::fromUtf8(asked.header("referer")), referrer);
        player.dispose();
        server.dropConnections();
    }

    // A stream names its picture size; the buffer drawn into stays within
    // what the GL can hold and a sane ceiling, its shape kept.
    void pictureBufferSize_data()
    {
        QTest::addColumn<QSize>("display");
        QTest::addColumn<int>("largestSide");
        QTest::addColumn<QSize>("buffer");
        QTest::newRow("ordinary") << QSize(1920, 1080) << 8192 << QSize(1920, 1080);
        QTest::newRow("at the limit") << QSize(8192, 8192) << 8192 << QSize(8192, 8192);
        QTest::newRow("wide beyond") << QSize(100000, 50) << 8192 << QSize(8192, 4);
        QTest::newRow("tall beyond a small GL") << QSize(3000, 12000) << 4096 << QSize(1024, 4096);
        QTest::newRow("a sliver stays a pixel") << QSize(2000000000, 1) << 8192 << QSize(8192, 1);
        QTest::newRow("none") << QSize(0, 0) << 8192 << QSize(16, 16);
        QTest::newRow("negative") << QSize(-640, 480) << 8192 << QSize(16, 16);
    }
    void pictureBufferSize()
    {
        QFETCH(QSize, display);
        QFETCH(int, largestSide);
        QFETCH(QSize, buffer);
        QCOMPARE(VideoSurface::bufferSize(display, largestSide), buffer);
    }
};

QTEST_GUILESS_MAIN(TestStreamPolicy)
#include "tst_stream_policy.moc"
