#include "appwrite_standin.h"
#include "backend/backend_client.h"
#include "backend/backend_result.h"
#include "backend/cookie_jar.h"
#include "backend/database_service.h"
#include "base/debug_log.h"
#include "hanging_answers.h"
#include "test_environment.h"

#include <QScopeGuard>
#include <QtTest>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

// The backend client against the loopback stand-in, as the stand-in sees it.
class TestBackend : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server;
    std::unique_ptr<AppwriteStandIn> standIn;
    QStringList log;

    // Gives a client whose preparation has begun but may not be done. Every call uses the same
    // cookie folder, which is how a second client can find the cookies of the first. A null model
    // stands for a machine whose model is unknown.
    std::unique_ptr<BackendClient> client(int modelDelayMs = 0, QString model = "Test Machine 9000")
    {
        auto c = std::make_unique<BackendClient>(standIn->endpoint(), env.path() + "/data/cookies");
        c->setProject(standIn->ids().project);
        // The captures stay in the lambda object and are not copied into the coroutine's frame. As
        // the model is read after the sleep, the stored reader has to live until its task has
        // ended.
        c->setModelReader([modelDelayMs, model]() -> QCoro::Task<QString> {
            if (modelDelayMs)
                co_await QCoro::sleepFor(std::chrono::milliseconds(modelDelayMs));
            co_return model;
        });
        c->startPreparation();
        return c;
    }

private slots:
    // If a check fails here, Qt Test runs none of the tests, so none of them meets a null standIn.
    void initTestCase()
    {
        QVERIFY(server.start());
        standIn = std::make_unique<AppwriteStandIn>(&server);
        standIn->exportSettings();
        DebugLog::setSink([this](const QString &line) { log << line; });
    }
    // Qt Test calls this before each test function and again before each data row, so an override
    // or a cookie set by one row does not reach the next.
    void init()
    {
        standIn->config = nlohmann::ordered_json{{"version", "1.0.0"}, {"update_url", "https://x/u"}};
        // One notice of each type: a listing filtered by "message" has to give 1 document and a
        // total of 1, where an unfiltered one would give 2.
        standIn->notices = {{{"msg_type", "message"}, {"count", 3}, {"title", "T"}},
                            {{"msg_type", "promotion"}, {"count", 1}}};
        standIn->override.reset();
        standIn->setCookies.clear();
        server.clearRequests();
        log.clear();
    }

    void requestsAsTheBackendSeesThem()
    {
        auto c = client(300); // the machine's model takes a while: requests wait for it
        DatabaseService db(c.get());
        // The event loop has not run since client() returned, so the 300 ms sleep in the model
        // reader cannot be over. The model in the user agent further down then shows that the
        // requests waited for it.
        QVERIFY(!c->isPrepared());
        const RemoteDocument doc = QCoro::waitFor(db.getDocument()).value();
        QCOMPARE(doc.data.value("version", ""), std::string("1.0.0"));
        const RemoteDocumentList list = QCoro::waitFor(db.listDocuments({equal("message")})).value();
        QCOMPARE(list.documents.size(), 1);
        QCOMPARE(list.total, 1);

        QCOMPARE(server.requests().size(), 2);
        const HttpRequest &get = server.requests().at(0);
        QCOMPARE(
            get.path,
            QByteArray(
                "/v1/databases/a1b2c3d4e5f6a7b8c9d0/collections/c0c0c0c0c0c0c0c0c0c0/documents/d0d0d0d0d0d0d0d0d0d0"));
        QVERIFY(get.query.isEmpty());
        const HttpRequest &listing = server.requests().at(1);
        // The raw query pins the percent-encoding, brackets of the key included; the decoded items
        // below pin the JSON itself.
        QCOMPARE(listing.query, QByteArray("queries%5B%5D=%7B%22method%22%3A%22equal%22%2C%22attribute%22%3A%22msg_"
                                           "type%22%2C%22values%22%3A%5B%22message%22%5D%7D"));
        QCOMPARE(listing.queryItems().size(), 1);
        QCOMPARE(listing.queryItems().first().first, QString("queries[]"));
        QCOMPARE(listing.queryItems().first().second,
                 QString("{\"method\":\"equal\",\"attribute\":\"msg_type\",\"values\":[\"message\"]}"));
        for (const HttpRequest &r : server.requests()) {
            QCOMPARE(r.header("origin"), QByteArray("appwrite-linux://com.kesmor.telvanto"));
            QCOMPARE(r.header("user-agent"), QByteArray("com.kesmor.telvanto/1.0.0 (Linux; Test Machine 9000)"));
            QCOMPARE(r.header("x-appwrite-project"), QByteArray("0123456789abcdef0123"));
            QCOMPARE(r.header("x-sdk-version"), QByteArray("13.0.0"));
            QCOMPARE(r.header("x-appwrite-response-format"), QByteArray("1.6.0"));
            QCOMPARE(r.header("x-sdk-platform"), QByteArray("client"));
            QCOMPARE(r.header("content-type"), QByteArray("application/json"));
            // Holds only as long as no earlier test has left a cookie in the shared folder. Qt
            // Test runs the functions in the order of their declaration, and this one comes first.
            QVERIFY(!r.hasHeader("cookie"));
        }
    }

    void unknownModelGivesThePlatformAsUserAgent()
    {
        auto c = client(0, QString());
        DatabaseService db(c.get());
        QCoro::waitFor(db.getDocument());
        // Without a model the whole "name/version (Linux; model)" form gives way to the bare
        // platform name, while the origin stays as it was.
        QCOMPARE(server.requests().last().header("user-agent"), QByteArray("linux"));
        QCOMPARE(server.requests().last().header("origin"), QByteArray("appwrite-linux://com.kesmor.telvanto"));
        QVERIFY(log.contains("Error getting device info: the machine's model is unknown"));
    }

    void cookiesComeBackAndSurviveARestart()
    {
        // Two header values carry three cookies: the second is cut at the comma before "other=1"
        // but not at the one inside its date. "pref" is sent back because the request paths begin
        // with /v1.
        standIn->setCookies = {"a_session=abc; Path=/; Max-Age=3600; HttpOnly",
                               "pref=dark; Path=/v1; Expires=Wed, 21 Oct 2099 07:28:00 GMT,other=1; Path=/"};
        {
            auto c = client();
            DatabaseService db(c.get());
            QCoro::waitFor(db.getDocument());
            QVERIFY(!server.requests().last().hasHeader("cookie"));
            // From here on the answers set nothing, so whatever is sent later, even after the
            // restart, stems from the first answer.
            standIn->setCookies.clear();
            QCoro::waitFor(db.getDocument());
            const QByteArray sent = server.requests().last().header("cookie");
            QVERIFY2(sent.contains("a_session=abc") && sent.contains("pref=dark") && sent.contains("other=1"),
                     sent.constData());
            QTest::qWait(50); // the jar stores on a later turn of the loop
        }
        const QString file = env.path() + "/data/cookies/cookies.txt";
        QVERIFY(QFile::exists(file));
        // The file holds session cookies, so neither the group nor others may read it; the mask
        // has to leave no flag set.
        QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // The first client went out of scope with the block above, so this one can know the
        // session only from the file.
        auto restarted = client();
        DatabaseService db(restarted.get());
        QCoro::waitFor(db.getDocument());
        QVERIFY(server.requests().last().header("cookie").contains("a_session=abc"));
    }

    void splittingSetCookie_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("cookies");
        QTest::newRow("two folded") << QByteArray("a=1, b=2") << 1; // comma followed by a space: one value
        QTest::newRow("comma without space") << QByteArray("a=1,b=2") << 2;
        // The comma after "Wed" is followed by a space, so the date stays whole and the value
        // counts as one cookie.
        QTest::newRow("expires date") << QByteArray("a=1; Expires=Wed, 21 Oct 2099 07:28:00 GMT") << 1;
    }
    void splittingSetCookie()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, cookies);
        QCOMPARE(PersistentCookieJar::splitSetCookie(value).size(), cookies);
    }

    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("backendFailure"); // a failed request, else an answer of the wrong shape
        // An empty message means that the text is not compared. An empty type matches an absent
        // one as well.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("code"); // -1: absent
        QTest::newRow("404 JSON") << 404 << QByteArray("application/json; charset=UTF-8")
                                  << QByteArray(
                                         "{\"message\":\"Document with the requested ID could not be "
                                         "found.\",\"code\":404,\"type\":\"document_not_found\",\"version\":\"1.6.2\"}")
                                  << true << "Document with the requested ID could not be found."
                                  << "document_not_found" << 404;
        // An error body that is not JSON becomes the message as it stands, with neither type nor
        // code.
        QTest::newRow("502 HTML") << 502 << QByteArray("text/html")
                                  << QByteArray("<html><body>Bad gateway</body></html>") << true
                                  << "<html><body>Bad gateway</body></html>"
                                  << "" << -1;
        // JSON tells 1.0 from 1 here: a total written as a real is refused although its value is
        // whole. The request itself went well, so the failure is not of the Request kind.
        QTest::newRow("total as a real") << 200 << QByteArray("application/json")
                                         << QByteArray("{\"total\":1.0,\"documents\":[]}") << false << ""
                                         << "" << -1;
        QTest::newRow("documents not an array")
            << 200 << QByteArray("application/json") << QByteArray("{\"total\":1,\"documents\":{}}") << false << ""
            << "" << -1;
        QTest::newRow("not JSON at all") << 200 << QByteArray("text/plain") << QByteArray("hello") << false << ""
                                         << "" << -1;
        // Bytes that do not fit the declared charset count as a failed request, unlike the
        // readable but wrongly shaped answers above.
        QTest::newRow("malformed UTF-8") << 200 << QByteArray("application/json; charset=utf-8")
                                         << QByteArray("{\"total\":\xff}") << true << ""
                                         << "" << -1;
        // The length is given because the bytes contain zeros, at the first of which a plain C
        // string would end. The 6 bytes are three UTF-16 units: "{", "}" and half of a surrogate
        // pair.
        QTest::newRow("UTF-16 with a lone surrogate")
            << 200 << QByteArray("application/json; charset=utf-16le") << QByteArray("{\0}\0\x00\xd8", 6) << true << ""
            << "" << -1;
        // Copying a value this deep once overflowed the stack.
        const QByteArray deep = QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000);
        QTest::newRow("document nested 100,000 deep")
            << 200 << QByteArray("application/json") << "{\"total\":1,\"documents\":[{\"count\":1,\"x\":" + deep + "}]}"
            << true << ""
            << "" << -1;
        QTest::newRow("error answer nested 100,000 deep")
            << 500 << QByteArray("application/json") << "{\"message\":" + deep + "}" << true << ""
            << "" << -1;
        // 4294967700 is 2^32 + 404, so cutting it to 32 bits would yield a believable 404. It has
        // to be reported as absent instead.
        QTest::newRow("error code beyond 32 bits is absent")
            << 404 << QByteArray("application/json")
            << QByteArray("{\"message\":\"m\",\"code\":4294967700,\"type\":\"t\"}") << true << "m"
            << "t" << -1;
        // The body is only a marker, which failures() swaps for a streamed answer so that the
        // table need not hold the bytes.
        QTest::newRow("50 MB answer") << 200 << QByteArray("application/json") << QByteArray("<50 MB>") << true << ""
                                      << "" << -1;
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, backendFailure);
        QFETCH(QString, message);
        QFETCH(QString, type);
        QFETCH(int, code);
        standIn->override = HttpResponse::text(body, contentType, status);
        if (body == "<50 MB>") { // sent as it is read, whitespace inside one array
            // Only about 1 MiB is built here; the size to send, 50 << 20 or 52,428,800 bytes, is
            // set apart from it. An open array followed by blanks is a valid start of JSON, so its
            // syntax gives no reason to stop early.
            standIn->override->body = "[" + QByteArray(1 << 20, ' ');
            standIn->override->streamedBodySize = 50 << 20;
        }
        auto c = client();
        DatabaseService db(c.get());
        const BackendResult<RemoteDocumentList> result = QCoro::waitFor(db.listDocuments({equal("message")}));
        // Has to come before failure() is read, as only a result without a value carries one.
        QVERIFY(!result);
        const BackendFailure &e = result.failure();
        QCOMPARE(e.kind == BackendFailure::Kind::Request, backendFailure);
        if (backendFailure) {
            if (!message.isEmpty())
                QCOMPARE(e.message.value_or("<absent>"), message);
            QCOMPARE(e.type.value_or(QString()), type);
            QCOMPARE(e.code.value_or(-1), code);
        }
    }

    // A backend that hangs fails the read within its limits (shortened
    // here), as any failed request: start-up then goes on with the defaults.
    void readLimits_data() { addHangingAnswerRows(); }
    void readLimits()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        server.dropConnections();      // none of the rows before still busies the server
        constexpr double kScale = 0.1; // 1 s for the head and without a byte, 2 s in all
        // The same scale goes to the answer and, through the variable below, to the client; change
        // them together.
        standIn->override =
            hangingAnswer(HttpResponse::text("{\"version\":\"1.0.0\"}", "application/json"), what, kScale);
        qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(kScale));
        // Runs on an early return from a failed check too, so the shortened limits do not leak
        // into later tests. Being declared before the client, it runs after the client is
        // destroyed.
        auto restore = qScopeGuard([this] {
            qunsetenv("TELVANTO_READ_LIMIT_SCALE");
            server.dropConnections();
        });
        auto c = client();
        DatabaseService db(c.get());
        const BackendResult<RemoteDocument> result = QCoro::waitFor(db.getDocument());
        QVERIFY(!result);
        QVERIFY(result.failure().kind == BackendFailure::Kind::Request);
        const QString message = result.failure().message.value_or(QString());
        if (reason.isEmpty()) // the endless body: whichever comes first
            QVERIFY2(message.contains("larger than") || message.contains("not done within"), qPrintable(message));
        else
            QVERIFY2(message.contains(reason), qPrintable(message));
    }

    // A hostile backend's cookies stay within their number and size, as set
    // and as loaded from the file.
    void cookieCaps()
    {
        QTemporaryDir folder;
        {
            // The block ends this jar's life before the test writes its own cookies.txt into the
            // same folder.
            PersistentCookieJar jar;
            QVERIFY(jar.open(folder.path()));
            QList<QByteArray> values;
            for (int i = 0; i < 60; ++i)
                values << "c" + QByteArray::number(i) + "=v; Max-Age=3600";
            values << "big=" + QByteArray(5000, 'x') + "; Max-Age=3600";
            const QUrl url("http://127.0.0.1/");
            jar.storeFromHeaders(values, url);
            const QByteArray header = jar.cookieHeaderFor(url);
            // Each cookie in the header adds exactly one "=", as none of these names or values
            // contains another, so counting them counts cookies.
            QCOMPARE(header.count('='), PersistentCookieJar::kMaxCookiesPerDomain);
            QVERIFY(header.contains("c59=v")); // the newest stay
            QVERIFY(!header.contains("c0=v"));
            // The big cookie comes last in the list, so it is turned down for its size and not
            // pushed out by newer ones.
            QVERIFY(!header.contains("big="));
        }
        // A file written by someone else: 400 cookies of 10 domains, and one too large.
        QFile file(folder.path() + "/cookies.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // i % 10 spreads the cookies evenly, 40 to each of d0 to d9, so both the cap per domain
        // and the one for the whole jar come into play.
        for (int i = 0; i < 400; ++i)
            file.write("n" + QByteArray::number(i) + "=v; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=d" +
                       QByteArray::number(i % 10) + ".example; path=/\n");
        file.write("huge=" + QByteArray(9000, 'x') + "; domain=d0.example; path=/\n");
        file.close();
        PersistentCookieJar jar;
        QVERIFY(jar.open(folder.path()));
        int total = 0;
        for (int d = 0; d < 10; ++d) {
            const QByteArray header = jar.cookieHeaderFor(QUrl("http://d" + QString::number(d) + ".example/"));
            QVERIFY(!header.contains("huge="));
            QVERIFY(header.count('=') <= PersistentCookieJar::kMaxCookiesPerDomain);
            total += int(header.count('='));
        }
        // An exact match: loading must keep no more than the overall cap, but must not throw away
        // more than it has to either.
        QCOMPARE(total, PersistentCookieJar::kMaxCookies);
    }

    // Cookies whose time is up are dropped as the file is read: they are
    // neither sent nor written back, nor do they count against the caps.
    void expiredCookiesAreDroppedOnLoad_data()
    {
        QTest::addColumn<QByteArray>("attributes"); // of the cookie "c" as the file holds it
        QTest::addColumn<bool>("kept");
        // Reckoned from the present, so these rows stay true whenever the test runs. GMT is quoted
        // to be taken as plain text, and is correct because the time is in UTC.
        const auto expires = [](qint64 secondsFromNow) {
            return "expires=" + QDateTime::currentDateTimeUtc()
                                    .addSecs(secondsFromNow)
                                    .toString(QStringLiteral("ddd, dd-MMM-yyyy hh:mm:ss 'GMT'"))
                                    .toLatin1();
        };
        QTest::newRow("an hour ago") << expires(-3600) << false;
        QTest::newRow("in 1970") << QByteArray("expires=Thu, 01-Jan-1970 00:00:01 GMT") << false;
        QTest::newRow("no time left") << QByteArray("max-age=0") << false;
        QTest::newRow("in an hour") << expires(3600) << true;
        QTest::newRow("in 2099") << QByteArray("expires=Wed, 21-Oct-2099 07:28:00 GMT") << true;
        // A cookie without an expiry is kept on load, not dropped as the leftover of an ended
        // session.
        QTest::newRow("no expiry") << QByteArray() << true;
    }
    // With a cap of N, the file holds N - 1 lasting cookies and then "c". If "c" is kept, the jar
    // is full and "fresh" makes N + 1, so the oldest, n0, goes. If "c" is dropped, "fresh" makes
    // exactly N and n0 stays.
    void expiredCookiesAreDroppedOnLoad()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, kept);
        QTemporaryDir folder;
        QFile file(folder.path() + "/cookies.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Past the domain's cap with the fresh one below, if "c" still counted.
        for (int i = 0; i < PersistentCookieJar::kMaxCookiesPerDomain - 1; ++i)
            file.write("n" + QByteArray::number(i) +
                       "=v; expires=Fri, 01-Jan-2100 00:00:00 GMT; domain=example.org; path=/\n");
        file.write("c=1; " + attributes + (attributes.isEmpty() ? "" : "; ") + "domain=example.org; path=/\n");
        file.close();
        const QUrl url("http://example.org/");
        PersistentCookieJar jar;
        QVERIFY(jar.open(folder.path()));
        QCOMPARE(jar.cookieHeaderFor(url).contains("c=1"), kept);
        jar.storeFromHeaders({"fresh=1; Max-Age=3600"}, url); // a save follows
        // Opens the file anew on each call, and gives an empty array if that fails, so the retry
        // below simply tries again.
        const auto saved = [path = file.fileName()] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The save comes on a later turn of the event loop, which this macro keeps running while
        // it retries. The checks after it depend on this wait: until then the file is still the
        // handwritten one, with "c" in it.
        QTRY_VERIFY(saved().contains("fresh=1"));
        QCOMPARE(saved().contains("c=1"), kept);
        // The cap pushes the oldest out only when "c" is still there.
        QCOMPARE(saved().contains("n0=v;"), !kept);
        QCOMPARE(jar.cookieHeaderFor(url).count('='), PersistentCookieJar::kMaxCookiesPerDomain);
    }

    // The counterpart to failures(): unusual answers that still have to give a value. An empty
    // list is a success with 0 documents.
    void answersThatRead()
    {
        auto c = client();
        DatabaseService db(c.get());
        standIn->notices.clear();
        QCOMPARE(QCoro::waitFor(db.listDocuments({equal("message")}))->documents.size(), 0);
        standIn->override = HttpResponse::text("{\"version\":\"1.0.0\",\"$id\":\"x\"}", "application/json");
        QCOMPARE(QCoro::waitFor(db.getDocument())->data.value("$id", ""), std::string("x")); // no $permissions
        // No charset: Latin-1. A warning header goes to the debug log, one line per part.
        standIn->override = HttpResponse::text("{\"version\":\"caf\xe9\"}", "application/json");
        standIn->override->headers.append(
            qMakePair(QByteArray("X-Appwrite-Warning"), QByteArray("first part;second part")));
        QCOMPARE(QCoro::waitFor(db.getDocument())->data.value("version", ""), std::string("caf\xc3\xa9"));
        QVERIFY(log.contains("Warning: first part"));
        QVERIFY(log.contains("Warning: second part"));
    }
};

// A core application is enough: no display is needed, yet timers, sockets and coroutines get their
// event loop.
QTEST_GUILESS_MAIN(TestBackend)
#include "tst_backend.moc"
