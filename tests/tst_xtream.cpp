#include "base/debug_log.h"
#include "catalogue/xtream_client.h"
#include "playlist/xtream_address.h"
#include "playlist/xtream_documents.h"
#include "loopback_server.h"
#include "test_environment.h"
#include "xtream_standin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QtTest>
#include <QCoro/QCoroTask>

using State = XtreamAccountInfo::State;
using Refusal = XtreamStandin::Refusal;
Q_DECLARE_METATYPE(XtreamKind)

// The provider account client against a stand-in panel on 127.0.0.1 that
// checks the credentials of every request, and the account's addresses.
class TestXtream : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    // Filled by the sink that initTestCase() installs. It grows through all tests, so a test that
    // wants only its own lines clears it first, as passwordNeverShown() does.
    QStringList logLines;

    // The account part of the links expected below. The tests spell it out as "xtream:acc1/...",
    // so another value here has to be changed there as well.
    static constexpr auto kAccountId = "acc1";
    // Every character that changes meaning in a query or a path.
    static QByteArray password() { return QByteArrayLiteral("p+ss &/=?#%\xc3\xa9"); }

    static XtreamClient::Source sourceFor(const XtreamStandin &standin, const QString &userAgent = {})
    {
        XtreamClient::Source source;
        source.account.server = QUrl(standin.baseUrl());
        source.account.user = QString::fromUtf8(standin.options().user);
        source.account.password = QString::fromUtf8(standin.options().password);
        source.accountId = QString::fromLatin1(kAccountId);
        source.userAgent = userAgent;
        return source;
    }

    static XtreamStandin::Options withPassword()
    {
        XtreamStandin::Options o;
        o.password = password();
        return o;
    }

    static QString text(const QByteArray &utf8) { return QString::fromUtf8(utf8); }

    // Finds what the reader kept beside an item, by the item's link. The result is a reference
    // into the list, so the list must outlive it. For a link that has no entry it refers to a
    // static default value, which makes the comparisons after it fail instead of dereferencing the
    // end iterator.
    static const XtreamDocuments::StreamInfo &infoOf(const XtreamDocuments::List &list, const PlaylistItemPtr &item)
    {
        static const XtreamDocuments::StreamInfo none;
        const auto it = list.streams.constFind(item->link());
        return it == list.streams.cend() ? none : *it;
    }

private slots:
    void initTestCase()
    {
        // The lambda holds a pointer to this test object, so the sink must not outlive it:
        // cleanupTestCase() replaces it with an empty one.
        DebugLog::setSink([this](const QString &line) { logLines << line; });
    }

    void cleanupTestCase() { DebugLog::setSink({}); }

    // The account as the panel tells it, and the refusals of a wrong password.
    void account_data()
    {
        // The expiry is a piece of JSON text, not a plain value: with inner quotes it is a JSON
        // string, without them a number, and null stands for no expiry. The refusal kind matters
        // only in the rows with a wrong password; the others pass AuthZero and expect no refusal
        // at all.
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("expiry");
        QTest::addColumn<bool>("wrongPassword");
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("numbersAsStrings");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("why");

        const int authZero = int(Refusal::AuthZero);
        QTest::newRow("active") << QByteArray("Active") << QByteArray("\"1893456000\"") << false << authZero << false
                                << false << int(State::Active) << QString();
        QTest::newRow("active, numbers as text") << QByteArray("Active") << QByteArray("1893456000") << false
                                                 << authZero << true << false << int(State::Active) << QString();
        QTest::newRow("active, no expiry") << QByteArray("Active") << QByteArray("null") << false << authZero << false
                                           << false << int(State::Active) << QString();
        // The API answers with a redirect first. The row expects the same active account and
        // lists, and no refused request, so the credentials have to survive the redirect.
        QTest::newRow("active, after a redirect") << QByteArray("Active") << QByteArray("\"1893456000\"") << false
                                                  << authZero << false << true << int(State::Active) << QString();
        // Panels turn a wrong password away in different ways: a normal answer with auth 0, a 401,
        // a 403 or an empty body. This row and the next three expect the same state and the same
        // wording for all of them.
        QTest::newRow("wrong password: auth 0") << QByteArray("Active") << QByteArray("null") << true << authZero
                                                << false << false << int(State::Refused) << QString("refused");
        QTest::newRow("wrong password: 401")
            << QByteArray("Active") << QByteArray("null") << true << int(Refusal::Unauthorized) << false << false
            << int(State::Refused) << QString("refused");
        QTest::newRow("wrong password: 403")
            << QByteArray("Active") << QByteArray("null") << true << int(Refusal::Forbidden) << false << false
            << int(State::Refused) << QString("refused");
        QTest::newRow("wrong password: empty body")
            << QByteArray("Active") << QByteArray("null") << true << int(Refusal::EmptyBody) << false << false
            << int(State::Refused) << QString("refused");
        // Here the status itself says expired. 1600000000 seconds since the epoch fall around
        // midday UTC on the expected day, so a time zone a few hours off does not move the date in
        // the message.
        QTest::newRow("expired") << QByteArray("Expired") << QByteArray("\"1600000000\"") << false << authZero << false
                                 << false << int(State::Expired) << QString("expired on 2020-09-13");
        // The panel still says Active but the expiry lies in the past, and Expired is expected:
        // the date outweighs the status. The expiry must therefore be compared with the current
        // time and not merely stored.
        QTest::newRow("active past its date")
            << QByteArray("Active") << QByteArray("\"1600000000\"") << false << authZero << true << false
            << int(State::Expired) << QString("expired on 2020-09-13");
        QTest::newRow("banned") << QByteArray("Banned") << QByteArray("null") << false << authZero << false << false
                                << int(State::Banned) << QString("banned");
        QTest::newRow("disabled") << QByteArray("Disabled") << QByteArray("null") << false << authZero << false << false
                                  << int(State::Disabled) << QString("disabled");
        // A status the client has no state for is not taken as active. The message must quote the
        // panel's own word, so that the user can see what was said.
        QTest::newRow("another status") << QByteArray("Suspended") << QByteArray("null") << false << authZero << false
                                        << false << int(State::OtherStatus) << QString("\"Suspended\"");
    }

    // Imports an account with the row's options and checks three things together: the state read,
    // the explanation given, and what the panel was asked for. An account that is not usable must
    // stop the import after the account request, which shows in the refusal count and in the set
    // of actions.
    void account()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, expiry);
        QFETCH(bool, wrongPassword);
        QFETCH(int, refusal);
        QFETCH(bool, numbersAsStrings);
        QFETCH(bool, redirect);
        QFETCH(int, state);
        QFETCH(QString, why);

        XtreamStandin::Options o = withPassword();
        o.status = status;
        o.expiry = expiry;
        o.refusal = Refusal(refusal);
        o.numbersAsStrings = numbersAsStrings;
        o.redirectApi = redirect;
        XtreamStandin standin(o);
        QVERIFY(standin.start());
        XtreamClient client;
        XtreamClient::Source source = sourceFor(standin);
        // Only the password is changed; server and user stay right, so the refusal can come from
        // nothing else.
        if (wrongPassword)
            source.account.password = QStringLiteral("pass");

        // waitFor() runs an event loop until the coroutine has finished, so the test reads like
        // blocking code while the network requests go on.
        const XtreamImport result = QCoro::waitFor(client.importAccount(source));
        const XtreamAccountInfo &info = result.account;
        QCOMPARE(int(info.state), state);
        // Exactly one refusal for a wrong password: the client neither tries again nor goes on to
        // the lists with credentials that were turned down.
        QCOMPARE(standin.refusedCount(), wrongPassword ? 1 : 0);
        QCOMPARE(info.usable(), state == int(State::Active));
        if (why.isEmpty())
            QVERIFY(info.whyUnusable().isEmpty());
        else
            QVERIFY2(info.whyUnusable().contains(why, Qt::CaseInsensitive), qPrintable(info.whyUnusable()));
        // Lists are asked for only for a usable account.
        QSet<QString> actions;
        // The account request carries no action, so it adds nothing here. The names go into a set,
        // which counts a request sent twice only once. A usable account gives six of them: three
        // category requests and three lists.
        for (const HttpRequest &r : standin.server().requests())
            for (const auto &[name, value] : r.queryItems())
                if (name == QLatin1String("action"))
                    actions << value;
        QCOMPARE(actions.size(), info.usable() ? 6 : 0);
        if (state == int(State::Active)) {
            QCOMPARE(info.allowedFormats, QStringList({"m3u8", "ts", "rtmp"}));
            QCOMPARE(info.maxConnections, 2);
            // The quoted and the bare number must give the same moment, and null must give an
            // invalid QDateTime rather than the start of the epoch, which would read as long
            // expired.
            QCOMPARE(info.expiry, expiry == "null" ? QDateTime() : QDateTime::fromSecsSinceEpoch(1893456000, Qt::UTC));
            QCOMPARE(info.streamServer, QUrl(standin.baseUrl()));
            QCOMPARE(info.timeZone, QStringLiteral("Europe/London"));
            QVERIFY(result.live.ok() && result.movies.ok() && result.series.ok());
        }
    }

    // Answers that are no account, read as they are.
    void accountShapes_data()
    {
        // These rows go straight to the account reader with an HTTP status and a body. Unreadable
        // stands for a 200 answer in the wrong shape, Refused for a clear no or nothing at all,
        // and Unreachable for a server that failed.
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("state");

        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << int(State::Unreadable);
        QTest::newRow("a list") << 200 << QByteArray("[]") << int(State::Unreadable);
        QTest::newRow("user_info a list") << 200 << QByteArray("{\"user_info\":[]}") << int(State::Unreadable);
        QTest::newRow("auth as text 0") << 200 << QByteArray("{\"user_info\":{\"auth\":\"0\"}}") << int(State::Refused);
        // Being let in is not enough. Without a status the account ends as OtherStatus, not
        // Active, so no lists would be asked for.
        QTest::newRow("auth true, no status")
            << 200 << QByteArray("{\"user_info\":{\"auth\":true}}") << int(State::OtherStatus);
        // Two liberties at once: the status is matched whatever its case, and an object in place
        // of the list of formats does not spoil the rest of the answer.
        QTest::newRow("status in lower case") << 200
                                              << QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"active\","
                                                            "\"exp_date\":null,\"allowed_output_formats\":{}}}")
                                              << int(State::Active);
        // White space counts as an empty body, which account() above expects to be read as a
        // refusal; it is not treated as broken JSON.
        QTest::newRow("white space only") << 200 << QByteArray(" \r\n") << int(State::Refused);
        // The body is valid JSON, so the 503 alone must decide. Reading the body first would give
        // another state.
        QTest::newRow("server error") << 503 << QByteArray("{}") << int(State::Unreachable);
        // Five thousand opening brackets and no closing one. The reader has to come back with a
        // state for this, too.
        QTest::newRow("nested too deep") << 200 << QByteArray(5000, '[') << int(State::Unreadable);
    }

    void accountShapes()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(int, state);
        QCOMPARE(int(XtreamDocuments::readAccount(httpStatus, body).state), state);
    }

    // Every list of a usable account, in the shapes panels send it.
    void lists_data()
    {
        // The same content in three spellings. lists() makes the same comparisons for each row, so
        // an id sent as 7 or as "7", or a list sent as an array or as an object with index keys,
        // must leave no trace in the result.
        QTest::addColumn<bool>("numbersAsStrings");
        QTest::addColumn<bool>("listsAsObjects");
        QTest::newRow("numbers as numbers, lists as []") << false << false;
        QTest::newRow("numbers as text") << true << false;
        QTest::newRow("lists as objects keyed by index") << false << true;
    }

    void lists()
    {
        QFETCH(bool, numbersAsStrings);
        QFETCH(bool, listsAsObjects);
        XtreamStandin::Options o = withPassword();
        o.numbersAsStrings = numbersAsStrings;
        o.listsAsObjects = listsAsObjects;
        o.live = 80; // some names beyond ASCII among them
        XtreamStandin standin(o);
        QVERIFY(standin.start());
        XtreamClient client;
        const XtreamImport result = QCoro::waitFor(client.importAccount(sourceFor(standin)));
        QVERIFY(result.account.usable());
        QCOMPARE(standin.refusedCount(), 0);

        // A failing QVERIFY2 returns from the test, so the list is dereferenced only once it is
        // known to be there. The same check stands before the movies and the series.
        QVERIFY2(result.live.ok(), qPrintable(result.live.error));
        const XtreamDocuments::List &live = *result.live.list;
        QCOMPARE(live.items.size(), 80);
        QCOMPARE(live.skipped, 0);
        for (int i = 0; i < 80; ++i) {
            const PlaylistItemPtr &item = live.items[i];
            QCOMPARE(item->name(), text(XtreamStandin::liveName(i)));
            QCOMPARE(item->groupTitle(), text(XtreamStandin::categoryName(i % 3)));
            QVERIFY(item->logo().startsWith(QLatin1String("http://logos.provider.example/channels/")));
            QCOMPARE(item->link(), QStringLiteral("xtream:acc1/live/%1").arg(XtreamStandin::liveId(i)));
            const auto &info = infoOf(live, item);
            QCOMPARE(info.kind, XtreamKind::Live);
            QCOMPARE(info.id, XtreamStandin::liveId(i));
            QCOMPARE(info.epgChannelId, text(XtreamStandin::epgId(i)));
            QCOMPARE(info.archive, XtreamStandin::hasArchive(i));
            QCOMPARE(int(info.archiveDays), XtreamStandin::archiveDays(i));
        }
        QCOMPARE(live.items[72]->name(), QStringLiteral("UK: T\u00e9l\u00e9 72 HD"));
        // Channels of one category share one group text.
        QVERIFY(live.items[0]->groupTitle().constData() == live.items[3]->groupTitle().constData());

        QVERIFY2(result.movies.ok(), qPrintable(result.movies.error));
        const XtreamDocuments::List &movies = *result.movies.list;
        QCOMPARE(movies.items.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const PlaylistItemPtr &item = movies.items[i];
            const QString extension = text(XtreamStandin::movieExtension(i));
            // A movie's link carries its file extension, unlike a live link, because the address
            // to play is later built from the link alone and the file has just that one format.
            QCOMPARE(item->link(),
                     QStringLiteral("xtream:acc1/movie/%1.%2").arg(XtreamStandin::movieId(i)).arg(extension));
            QCOMPARE(item->groupTitle(), text(XtreamStandin::categoryName(i % 2 + 5)));
            QVERIFY(item->name().endsWith(u')'));
            QCOMPARE(infoOf(movies, item).kind, XtreamKind::Movie);
            QCOMPARE(infoOf(movies, item).containerExtension, extension);
        }

        QVERIFY2(result.series.ok(), qPrintable(result.series.error));
        const XtreamDocuments::List &series = *result.series.list;
        QCOMPARE(series.items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const PlaylistItemPtr &item = series.items[i];
            QCOMPARE(item->link(), QStringLiteral("xtream:acc1/series/%1").arg(XtreamStandin::seriesId(i)));
            QCOMPARE(item->groupTitle(), text(XtreamStandin::categoryName(i % 2 + 7)));
            QVERIFY(item->logo().startsWith(QLatin1String("http://img.provider.example/series/")));
            QVERIFY(item->name().startsWith(QLatin1String("Series ")));
            QCOMPARE(infoOf(series, item).kind, XtreamKind::Series);
        }
    }

    // List answers read defensively: what counts as an entry, and what fails.
    void listShapes_data()
    {
        // The rule behind the counts: an answer without entries is an empty list, bad entries
        // beside a good one are skipped, and entries of which none is usable are a failure. So ids
        // -5 and 7 give one item, while "../1" and "x" together give an error.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("entries"); // -1: fails
        QTest::addColumn<QString>("firstLink");

        // An empty array, an empty object and null all mean that the panel has nothing of this
        // kind. That is a success with no items, to be told apart from the failures below.
        QTest::newRow("empty []") << QByteArray("[]") << 0 << QString();
        QTest::newRow("empty {}") << QByteArray("{}") << 0 << QString();
        QTest::newRow("null") << QByteArray("null") << 0 << QString();
        QTest::newRow("a text") << QByteArray("\"no\"") << -1 << QString();
        // An answer cut off in the middle of its first entry. What was read up to there must not
        // be handed out as a complete list.
        QTest::newRow("not JSON") << QByteArray("[{\"stream_id\":1") << -1 << QString();
        QTest::newRow("an empty body") << QByteArray() << -1 << QString();
        // Lists may come as objects keyed by index, so this refusal could pass for a list with one
        // entry. It has no stream_id, and the expected result is a failure, not an empty list.
        QTest::newRow("a refusal in the list's place") << QByteArray("{\"user_info\":{\"auth\":0}}") << -1 << QString();
        QTest::newRow("ids that are no numbers")
            << QByteArray("[{\"stream_id\":\"../1\"},{\"stream_id\":\"x\"}]") << -1 << QString();
        QTest::newRow("a negative id skipped")
            << QByteArray("[{\"stream_id\":-5},{\"stream_id\":7}]") << 1 << QString("xtream:acc1/live/7");
        QTest::newRow("an id written as 101.0")
            << QByteArray("[{\"stream_id\":101.0}]") << 1 << QString("xtream:acc1/live/101");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to ...992 and
        // name another stream. The entry is skipped, and the next one, with its id as text,
        // becomes the first item.
        QTest::newRow("an id past 2^53") << QByteArray("[{\"stream_id\":9007199254740993},{\"stream_id\":\"8\"}]") << 1
                                         << QString("xtream:acc1/live/8");
        // The ids 2 and 3 sit inside members of the entry and must neither replace its own id 1
        // nor become items. The name after them checks that reading goes on in the right place.
        QTest::newRow("nested members passed over")
            << QByteArray("[{\"stream_id\":1,\"x\":[[{\"stream_id\":2}]],\"y\":{\"stream_id\":3},\"name\":\"A\"}]") << 1
            << QString("xtream:acc1/live/1");
        QTest::newRow("null members") << QByteArray("[{\"stream_id\":4,\"name\":null,\"stream_icon\":null,"
                                                    "\"epg_channel_id\":null,\"category_id\":null,"
                                                    "\"tv_archive\":null}]")
                                      << 1 << QString("xtream:acc1/live/4");
        // The inner array is an entry that is no object, so its stream_id 1 does not count; the
        // reader must not go down into it in search of entries.
        QTest::newRow("objects at the top level only")
            << QByteArray("[[{\"stream_id\":1}],{\"stream_id\":2}]") << 1 << QString("xtream:acc1/live/2");
    }

    // Calls the list reader without a client, as live entries of account acc1. A failure must come
    // with both an empty result and an error text, because the callers show that text.
    void listShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, entries);
        QFETCH(QString, firstLink);
        QString error;
        const auto list = XtreamDocuments::readList(body, XtreamKind::Live, u"acc1", {}, nullptr, &error);
        if (entries < 0) {
            QVERIFY(!list);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(list, qPrintable(error));
        QCOMPARE(list->items.size(), entries);
        // Items and stream details are kept apart and joined by link, so there must be as many of
        // one as of the other. Two items with one link would make the numbers differ.
        QCOMPARE(list->streams.size(), entries);
        if (entries > 0) {
            QCOMPARE(list->items[0]->link(), firstLink);
            QVERIFY(list->streams.contains(firstLink));
        }
    }

    // One series' episodes, with seasons keyed by number or listed.
    void seriesInfo_data()
    {
        QTest::addColumn<bool>("seasonsAsList");
        QTest::addColumn<bool>("numbersAsStrings");
        QTest::newRow("seasons as an object") << false << false;
        QTest::newRow("seasons as a list") << true << false;
        QTest::newRow("seasons as a list, numbers as text") << true << true;
    }

    // Fetches one series and walks its episodes. They come as one flat list, season after season
    // and in episode order within each, whichever shape the seasons had in the answer.
    void seriesInfo()
    {
        QFETCH(bool, seasonsAsList);
        QFETCH(bool, numbersAsStrings);
        XtreamStandin::Options o = withPassword();
        o.seasonsAsList = seasonsAsList;
        o.numbersAsStrings = numbersAsStrings;
        XtreamStandin standin(o);
        QVERIFY(standin.start());
        XtreamClient client;
        const qint64 series = XtreamStandin::seriesId(1);
        const XtreamListResult result = QCoro::waitFor(client.fetchSeriesInfo(sourceFor(standin), series));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(standin.refusedCount(), 0);
        const XtreamDocuments::List &list = *result.list;
        QCOMPARE(list.items.size(), XtreamStandin::kSeasons * XtreamStandin::kEpisodesPerSeason);
        // Runs on through both loops as the position in the flat list: the first episode of season
        // 2 is at index kEpisodesPerSeason.
        int n = 0;
        for (int season = 1; season <= XtreamStandin::kSeasons; ++season) {
            for (int e = 1; e <= XtreamStandin::kEpisodesPerSeason; ++e, ++n) {
                const PlaylistItemPtr &item = list.items[n];
                const qint64 id = XtreamStandin::episodeId(series, season, e);
                QCOMPARE(item->link(), QStringLiteral("xtream:acc1/episode/%1.mkv").arg(id));
                QCOMPARE(item->groupTitle(), QStringLiteral("Season %1").arg(season));
                QVERIFY(item->name().startsWith(QStringLiteral("Episode %1: ").arg(e)));
                QCOMPARE(item->duration(), QString::number(2400 + e));
                // The first episode has no picture of its own: the series' cover stands in.
                QVERIFY(item->logo().startsWith(e == 1 ? QLatin1String("http://img.provider.example/series/")
                                                       : QLatin1String("http://img.provider.example/ep/")));
                const auto &info = infoOf(list, item);
                QCOMPARE(info.kind, XtreamKind::Episode);
                QCOMPARE(info.id, id);
                QCOMPARE(info.containerExtension, QStringLiteral("mkv"));
            }
        }
    }

    // The source's user agent on every request of an import and a series.
    void userAgent_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::newRow("set") << QStringLiteral("Some Player/2.1 (Linux; +agent)");
        QTest::newRow("not set") << QString();
    }

    // Makes both kinds of call with one source and then looks at the user agents the panel
    // received. Without an agent in the source, the test asks only that the one from the other row
    // is not sent, since the default is not its concern.
    void userAgent()
    {
        QFETCH(QString, agent);
        XtreamStandin standin(withPassword());
        QVERIFY(standin.start());
        XtreamClient client;
        const XtreamClient::Source source = sourceFor(standin, agent);
        QVERIFY(QCoro::waitFor(client.importAccount(source)).series.ok());
        QVERIFY(QCoro::waitFor(client.fetchSeriesInfo(source, XtreamStandin::seriesId(0))).ok());
        // The account, three categories, three lists, one series; Qt may send
        // a request again on a new connection, which must carry it too.
        const QList<QByteArray> agents = standin.userAgents();
        QVERIFY2(agents.size() >= 8, QByteArray::number(agents.size()).constData());
        for (const QByteArray &sent : agents) {
            if (!agent.isEmpty())
                QCOMPARE(sent, agent.toUtf8());
            else
                QVERIFY2(!sent.contains("Some Player"), sent.constData());
        }
    }

    // The addresses built for an account reach the panel with its credentials.
    void builtAddressesOpenOnThePanel()
    {
        // Closes the circle: links from a real import are parsed, turned into addresses and opened
        // on the same panel, which checks the credentials in them. It covers what comparing
        // strings cannot, namely that the encoded password is understood at the other end.
        XtreamStandin standin(withPassword());
        QVERIFY(standin.start());
        XtreamClient client;
        const XtreamClient::Source source = sourceFor(standin);
        const XtreamImport result = QCoro::waitFor(client.importAccount(source));
        const XtreamListResult episodes = QCoro::waitFor(client.fetchSeriesInfo(source, XtreamStandin::seriesId(0)));
        QVERIFY(result.live.ok() && result.movies.ok() && episodes.ok());

        // A plain network manager instead of the client, as a player would do it: whatever the
        // panel needs must be in the address itself.
        QNetworkAccessManager network;
        // Waits at most ten seconds and gives status 0 when no answer comes, so the comparison
        // with 200 fails instead of the test hanging. The reply is owned here and deleted on both
        // ways out.
        const auto fetch = [&network](const QUrl &url) {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
            if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 10000))
                return std::make_pair(0, QByteArray("no answer"));
            return std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        };
        // One item each of live, movie and episode, because each has a path of its own in the
        // panel's addresses.
        for (const PlaylistItemPtr &item :
             {result.live.list->items[0], result.movies.list->items[1], episodes.list->items[0]}) {
            const auto link = XtreamAddress::parseLink(item->link());
            QVERIFY(link);
            const StreamAddressVerdict verdict =
                XtreamAddress::streamAddress(*link, source.account, result.account.allowedFormats);
            QVERIFY2(verdict.allowed(), qPrintable(verdict.refusal));
            // StrictMode makes QUrl reject a badly encoded address rather than repair it. In the
            // default mode a character left unescaped by the builder could go unnoticed.
            const auto [status, body] = fetch(QUrl(verdict.address, QUrl::StrictMode));
            QCOMPARE(status, 200);
            QVERIFY(body.startsWith("stream "));
        }
        const auto [status, body] = fetch(XtreamClient::guideAddress(source.account));
        QCOMPARE(status, 200);
        QVERIFY(body.contains("<tv>"));
        QCOMPARE(standin.refusedCount(), 0);
    }

    // The password is in no record, no log line and no error, whatever fails.
    void passwordNeverShown()
    {
        // Gathers the texts the client gives out, from a working import and from four failures,
        // and searches them for the password. Links and records count as much as errors and the
        // log, since each of them can end up in a file or on the screen.
        const QString secret = QString::fromUtf8(password());
        // The password as it is and fully percent-encoded, then just its beginning in both forms.
        // The short ones also catch a text that was cut off or encoded in part, where the whole
        // password would not be found.
        const QStringList shapes{secret, QString::fromLatin1(QUrl::toPercentEncoding(secret)), QStringLiteral("p+ss"),
                                 QStringLiteral("p%2Bss")};
        // Set for the stalled answer further down, which has to time out within the test's own
        // time. The guard takes it back when a check fails and returns early as well, so the tests
        // after this one do not inherit it.
        qputenv("TELVANTO_READ_LIMIT_SCALE", "0.005");
        const auto unset = qScopeGuard([] { qunsetenv("TELVANTO_READ_LIMIT_SCALE"); });
        // Drops the lines of earlier tests, so that the count checked at the end speaks for the
        // requests made here.
        logLines.clear();
        QStringList shown; // every text the client hands back

        XtreamStandin standin(withPassword());
        QVERIFY(standin.start());
        XtreamClient client;
        const XtreamClient::Source source = sourceFor(standin);
        const XtreamImport good = QCoro::waitFor(client.importAccount(source));
        const XtreamListResult episodes = QCoro::waitFor(client.fetchSeriesInfo(source, XtreamStandin::seriesId(0)));
        QVERIFY(good.live.ok() && good.movies.ok() && good.series.ok() && episodes.ok());
        // Pointers to the lists inside the results, so the loop copies none of them. Both the link
        // and the full JSON record of an item are searched.
        for (const auto *list : {&*good.live.list, &*good.movies.list, &*good.series.list, &*episodes.list})
            for (const PlaylistItemPtr &item : list->items)
                shown << item->link() << item->toJsonText();

        // A server whose failures quote the address it was asked for.
        LoopbackServer quoting;
        // Repeats the request target, credentials included, in the reason phrase and in the body:
        // the two places from which server text could reach an error message.
        quoting.setHandler([](const HttpRequest &r) {
            HttpResponse response = HttpResponse::text("failed: " + r.target, "text/plain", 500);
            response.reason = "No such " + r.target;
            // The movie list fails in another way: a good status line, then a body that stops
            // coming. This brings the time-out message into the search, besides those for a bad
            // status and a refused connection.
            if (r.query.contains("get_vod_streams")) {
                response.stallAfterHead = true; // a time-out
                response.status = 200;
                response.body = QByteArray(100, '[');
            }
            return response;
        });
        QVERIFY(quoting.start());
        // The same credentials with another server, so the password searched for is really in the
        // requests that fail.
        XtreamClient::Source failing = source;
        failing.account.server = QUrl(quoting.baseUrl());
        const XtreamAccountInfo broken = QCoro::waitFor(client.checkAccount(failing));
        QCOMPARE(broken.state, State::Unreachable);
        shown << broken.whyUnusable() << broken.detail;
        const XtreamListResult quoted = QCoro::waitFor(client.fetchList(failing, XtreamKind::Live));
        QVERIFY(!quoted.ok());
        // The reason must still be quoted up to the start of the query. This shows that the
        // password is missing because it was taken out, not because the server's words were
        // dropped altogether.
        QVERIFY2(quoted.error.startsWith(QLatin1String("the server answered 500 No such /player_api.php?")),
                 qPrintable(quoted.error));
        const XtreamListResult stalled = QCoro::waitFor(client.fetchList(failing, XtreamKind::Movie));
        QVERIFY(!stalled.ok());
        QVERIFY2(stalled.error.startsWith(QLatin1String("no data")), qPrintable(stalled.error));
        shown << quoted.error << stalled.error;
        failing.account.server = QUrl(QStringLiteral("http://127.0.0.1:9")); // refused at once
        const XtreamAccountInfo unreachable = QCoro::waitFor(client.checkAccount(failing));
        QCOMPARE(unreachable.state, State::Unreachable);
        shown << unreachable.whyUnusable();

        // A search through an empty log would succeed without proving anything. This makes sure
        // that the requests did write lines and that the sink caught them.
        QVERIFY(logLines.size() >= 8);
        shown += logLines;
        for (const QString &line : std::as_const(shown))
            for (const QString &shape : shapes)
                QVERIFY2(!line.contains(shape), qPrintable(line));
        // The user name shows in no record either.
        for (const auto *list : {&*good.live.list, &*episodes.list})
            for (const PlaylistItemPtr &item : list->items)
                QVERIFY(!item->link().contains(QLatin1String("user")));
    }

    // A panel's address as users paste it.
    void recogniseAccount_data()
    {
        // The rows ask for a web address with a host, one of the three known file names, and both
        // a user and a password in the query. The order of the parameters and any others among
        // them do not matter.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("server"); // empty: no account
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        QTest::newRow("get.php")
            << "http://provider.example:8080/get.php?username=u1&password=p1&type=m3u_plus&output=ts"
            << "http://provider.example:8080"
            << "u1"
            << "p1";
        QTest::newRow("player_api.php, https") << "https://provider.example/player_api.php?username=u1&password=p1"
                                               << "https://provider.example"
                                               << "u1"
                                               << "p1";
        QTest::newRow("xmltv.php") << "http://provider.example/xmltv.php?password=p1&username=u1"
                                   << "http://provider.example"
                                   << "u1"
                                   << "p1";
        // Only the file name is cut off. The directory stays part of the server, because the
        // panel's other files lie beside this one.
        QTest::newRow("under a path") << "http://provider.example/panel/get.php?username=u1&password=p1"
                                      << "http://provider.example/panel"
                                      << "u1"
                                      << "p1";
        // The query is read like a form: %40 becomes @ and %2B a plus, while a bare + becomes a
        // space. So x%2By+z%26 is the password "x+y z&". Decoding in the wrong order would turn
        // the encoded plus into a space as well.
        QTest::newRow("encoded, + is a space") << "http://h/get.php?username=a%40b&password=x%2By+z%26"
                                               << "http://h"
                                               << "a@b"
                                               << "x+y z&";
        QTest::newRow("the last of a name counts") << "http://h/get.php?username=a&username=b&password=p"
                                                   << "http://h"
                                                   << "b"
                                                   << "p";
        // The name and password before the host belong to the web server, not to the account, and
        // must not survive in the stored server address. The fragment goes, too.
        QTest::newRow("user information dropped") << "http://me:secret@h/get.php?username=u&password=p#x"
                                                  << "http://h"
                                                  << "u"
                                                  << "p";
        QTest::newRow("upper-case scheme") << "HTTP://h/get.php?username=u&password=p"
                                           << "http://h"
                                           << "u"
                                           << "p";
        QTest::newRow("no password") << "http://h/get.php?username=u"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("empty user name") << "http://h/get.php?username=&password=p"
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("another file") << "http://h/playlist.m3u?username=u&password=p"
                                      << ""
                                      << ""
                                      << "";
        // The whole file name has to match; a test for the ending alone would take xget.php for
        // get.php.
        QTest::newRow("a file named like it") << "http://h/xget.php?username=u&password=p"
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("ftp") << "ftp://h/get.php?username=u&password=p"
                             << ""
                             << ""
                             << "";
        QTest::newRow("a local file") << "file:///get.php?username=u&password=p"
                                      << ""
                                      << ""
                                      << "";
        QTest::newRow("no host") << "http:///get.php?username=u&password=p"
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("not an address") << "get.php?username=u&password=p"
                                        << ""
                                        << ""
                                        << "";
    }

    // An expected server means that an account must be found. The rows without one end after the
    // first comparison, as there is no account to look into.
    void recogniseAccount()
    {
        QFETCH(QString, address);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const auto account = XtreamAddress::recogniseAccount(address);
        QCOMPARE(account.has_value(), !server.isEmpty());
        if (!account)
            return;
        QCOMPARE(account->server.toString(), server);
        QCOMPARE(account->user, user);
        QCOMPARE(account->password, password);
    }

    // The server address a user types for an account.
    void serverAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("server"); // empty: refused
        // Without a scheme, http is assumed. It has to be put in front before parsing, since QUrl
        // would otherwise read "provider.example" as the scheme and 8080 as the path.
        QTest::newRow("host and port") << "provider.example:8080"
                                       << "http://provider.example:8080";
        // Surrounding spaces and all trailing slashes go, not just one, so that a path can be
        // appended with a single slash and the same panel typed in two ways gives one address.
        QTest::newRow("spaces, trailing slashes") << "  https://provider.example/panel//  "
                                                  << "https://provider.example/panel";
        QTest::newRow("user information, query, fragment") << "http://u:p@provider.example/?a=1#f"
                                                           << "http://provider.example";
        QTest::newRow("ftp") << "ftp://provider.example"
                             << "";
        QTest::newRow("a local file") << "file:///srv/panel"
                                      << "";
        QTest::newRow("no host") << "http://"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void serverAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, server);
        const auto address = XtreamAddress::serverAddress(typed);
        QCOMPARE(address.has_value(), !server.isEmpty());
        if (address)
            QCOMPARE(address->toString(), server);
    }

    // The stored form of a link, and what is not one.
    void links_data()
    {
        // A valid link is the word xtream, the account, the kind and a positive number, with an
        // extension allowed for movies and episodes only. The refused rows each break one of
        // these.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("valid");
        QTest::newRow("live") << "xtream:acc1/live/1001" << true;
        QTest::newRow("movie") << "xtream:acc1/movie/5.mkv" << true;
        QTest::newRow("movie without extension") << "xtream:acc1/movie/5" << true;
        QTest::newRow("series") << "xtream:a_b-c/series/9000" << true;
        QTest::newRow("episode") << "xtream:acc1/episode/900011.mp4" << true;
        // A live link names no format, since that is chosen from the account's allowed formats
        // when the address is built.
        QTest::newRow("live with an extension") << "xtream:acc1/live/1001.ts" << false;
        // One stream has one spelling. Were 01 accepted, it would be written back as 1, and the
        // round trip in links() would not hold; items are also looked up by their link.
        QTest::newRow("leading zero") << "xtream:acc1/live/01" << false;
        // The id goes into the path of an address later, so nothing but digits may pass; dots and
        // slashes would lead to another path on the panel.
        QTest::newRow("a path in the id") << "xtream:acc1/live/1/../2" << false;
        QTest::newRow("an unknown kind") << "xtream:acc1/radio/1" << false;
        QTest::newRow("a space in the account") << "xtream:a c/live/1" << false;
        QTest::newRow("a dot in the extension") << "xtream:acc1/movie/1.m.kv" << false;
        QTest::newRow("an address") << "http://h/live/u/p/1.ts" << false;
        QTest::newRow("another case") << "XTREAM:acc1/live/1" << false;
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, valid);
        const auto parsed = XtreamAddress::parseLink(link);
        QCOMPARE(parsed.has_value(), valid);
        // Parsing and writing must be exact opposites: the parts of an accepted link, put together
        // again, give the same text.
        if (parsed)
            QCOMPARE(XtreamAddress::link(parsed->accountId, parsed->kind, parsed->id, parsed->extension), link);
        // Whatever it is, a link of ours never reaches the player as it is.
        if (XtreamAddress::isXtreamLink(link))
            QVERIFY(!StreamAddressPolicy::check(link).allowed());
    }

    // The address that plays, as the account allows it.
    void streamAddress_data()
    {
        // The expected addresses have the form server/kind/user/password/id.extension, for the
        // account that streamAddress() sets up: host h, port 8080, user u.
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("streamServer");
        QTest::addColumn<QString>("address"); // empty: refused

        const QStringList both{"m3u8", "ts"};
        QTest::newRow("live, m3u8 allowed") << "xtream:a/live/7"
                                            << "p" << both << ""
                                            << "http://h:8080/live/u/p/7.m3u8";
        // TS comes first in this list and m3u8 is still taken, so the choice follows a fixed
        // preference and not the panel's order. The extension is written in lower case whatever
        // the panel sent.
        QTest::newRow("live, upper case") << "xtream:a/live/7"
                                          << "p" << QStringList{"TS", "M3U8"} << ""
                                          << "http://h:8080/live/u/p/7.m3u8";
        QTest::newRow("live, ts only") << "xtream:a/live/7"
                                       << "p" << QStringList{"ts", "rtmp"} << ""
                                       << "http://h:8080/live/u/p/7.ts";
        // An account that names no formats still gets an address: ts is the fallback.
        QTest::newRow("live, none said") << "xtream:a/live/7"
                                         << "p" << QStringList() << ""
                                         << "http://h:8080/live/u/p/7.ts";
        QTest::newRow("movie") << "xtream:a/movie/8.mkv"
                               << "p" << both << ""
                               << "http://h:8080/movie/u/p/8.mkv";
        // The panel's formats apply to live streams only. A movie uses the extension from its
        // link, and mp4 when the link has none, although neither m3u8 nor ts was ruled out here.
        QTest::newRow("movie, no extension") << "xtream:a/movie/8"
                                             << "p" << both << ""
                                             << "http://h:8080/movie/u/p/8.mp4";
        // Episodes lie under series in the panel's paths, though their links say episode.
        QTest::newRow("episode") << "xtream:a/episode/900011.avi"
                                 << "p" << both << ""
                                 << "http://h:8080/series/u/p/900011.avi";
        // A series is a container for episodes and has no stream, so it gets a refusal and no
        // address.
        QTest::newRow("series plays nothing") << "xtream:a/series/9000"
                                              << "p" << both << ""
                                              << "";
        // The password is one path segment, so its slash must become %2F, or it would split the
        // path; ? and # would end it. Step by step: + is %2B, the space %20, & %26, / %2F, = %3D,
        // ? %3F, # %23 and % itself %25.
        QTest::newRow("password encoded") << "xtream:a/live/7"
                                          << "p+ss &/=?#%" << both << ""
                                          << "http://h:8080/live/u/p%2Bss%20%26%2F%3D%3F%23%25/7.m3u8";
        // The stream server replaces the account's server as a whole, with its scheme, host and
        // port; nothing of h:8080 remains.
        QTest::newRow("server_info's https server") << "xtream:a/live/7"
                                                    << "p" << both << "https://cdn.example:8443"
                                                    << "https://cdn.example:8443/live/u/p/7.m3u8";
        // The stream server comes from the panel's answer, so its scheme is checked like any
        // other. A bad one refuses the stream; the account's own server is not used in its place.
        QTest::newRow("server_info's file scheme refused") << "xtream:a/live/7"
                                                           << "p" << both << "file://127.0.0.1:8080"
                                                           << "";
        QTest::newRow("server_info's rtmp refused") << "xtream:a/live/7"
                                                    << "p" << both << "rtmp://h:8880"
                                                    << "";
    }

    void streamAddress()
    {
        QFETCH(QString, link);
        QFETCH(QString, password);
        QFETCH(QStringList, formats);
        QFETCH(QString, streamServer);
        QFETCH(QString, address);
        const auto parsed = XtreamAddress::parseLink(link);
        QVERIFY(parsed);
        const XtreamAccount account{QUrl(QStringLiteral("http://h:8080")), QStringLiteral("u"), password};
        const StreamAddressVerdict verdict =
            XtreamAddress::streamAddress(*parsed, account, formats, QUrl(streamServer));
        // A refusal must leave the address empty, so that a caller who looks at the address alone
        // has nothing to play.
        QCOMPARE(verdict.address, address);
        QCOMPARE(verdict.allowed(), !address.isEmpty());
    }

    // Freeing the client while its lists download resumes the import with failures.
    void freedWhileImporting()
    {
        LoopbackServer panel; // answers the account, never a list
        // The account request is the one without an action. It gets the smallest answer that makes
        // an account usable, auth 1 and status Active; everything else is left waiting, which
        // holds the import at its lists.
        panel.setHandler([](const HttpRequest &r) {
            if (!r.query.contains("action="))
                return HttpResponse::text("{\"user_info\":{\"auth\":1,\"status\":\"Active\"}}", "application/json");
            HttpResponse never;
            never.neverAnswer = true;
            return never;
        });
        QVERIFY(panel.start());
        XtreamClient::Source source;
        source.account = {QUrl(panel.baseUrl()), QStringLiteral("u"), QStringLiteral("p")};
        source.accountId = QStringLiteral("acc1");
        auto client = std::make_unique<XtreamClient>();
        std::optional<XtreamImport> result;
        // A coroutine written as a lambda finds its captures in the lambda object, so that object
        // is a named variable that lives until the end of the test. The client and the source are
        // parameters and are therefore copied into the coroutine itself.
        auto import = [&result](XtreamClient *c, XtreamClient::Source s) -> QCoro::Task<> {
            const auto importing = c->importAccount(s);
            result = co_await importing;
        };
        // The task is kept so that the coroutine stays alive while the test goes on; it runs up to
        // its first wait and returns here.
        const QCoro::Task<> running = import(client.get(), source);
        // All seven requests must have arrived before the client is freed, so that it happens
        // while the downloads are under way and not between two of them.
        QTRY_COMPARE_WITH_TIMEOUT(panel.requests().size(), 7, 10000); // the account, then six list requests
        QVERIFY(!result);
        // The waiting coroutine has to be resumed by this, not left hanging: the result must
        // appear soon after, though the panel still answers nothing.
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(result->account.usable());
        // The account was read before the client went, so it stays usable, but each list must say
        // that it failed. An empty list without an error would look like a panel that has no
        // channels.
        for (const XtreamListResult *list : {&result->live, &result->movies, &result->series}) {
            QVERIFY(!list->ok());
            QVERIFY(!list->error.isEmpty());
        }
        panel.dropConnections();
    }
};

// Runs the tests on a QCoreApplication, so no display is needed; the network code needs just the
// event loop.
QTEST_GUILESS_MAIN(TestXtream)
#include "tst_xtream.moc"
