/*
 * Runs playlist downloads against servers on the loopback address and checks what the caller gets:
 * parsed items, or a failure with a reason. route() maps each path to a prepared answer, so a test
 * picks a server behaviour by its URL. initTestCase() makes the certificates and starts four
 * servers once; the tests after it share them, so request counts run on from one test to the next.
 * Further tests cover the time and size limits, a caller whose event loop is not running, and
 * objects that go away while a download still hangs.
 */
#include "base/reply_limits.h"
#include "catalogue/playlist_loader.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QtTest>
#include <QCoro/QCoroTask>

// The playlist client against real servers on 127.0.0.1.
class TestPlaylistLoader : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    QTemporaryDir certDir;
    // Empty until initTestCase() has generated the certificates, which can fail.
    std::optional<TestCertificates> certs;
    // The first three answer through route(); stalled gets no handler, as its TLS handshake is
    // never finished.
    LoopbackServer plain, tls, untrusted, stalled;

    static const QByteArray &playlist()
    {
        // Its two entries give the names One and Two that the successful rows of answers_data()
        // expect.
        static const QByteArray text =
            "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://a/1\n#EXTINF:-1,Two\nhttp://a/2\n";
        return text;
    }

    static const QByteArray &regionPlaylist()
    {
        // Read from the corpus on first use and then kept. A static local is initialised once even
        // when a server thread and the test thread ask together.
        static const QByteArray bytes = TestEnvironment::corpusBytes("index.region.m3u");
        return bytes;
    }

    static QByteArray utf16le(const char16_t *text)
    {
        const QString s = QString::fromUtf16(text);
        // Each UTF-16 unit is two bytes, hence the doubled size. The byte array makes its own
        // copy, so the local string may go.
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    }

    static constexpr double kScale = 0.02; // the body's limits: 0.3 s without a byte, 2.4 s in all

    static HttpResponse route(const HttpRequest &r)
    {
        const QByteArray p = r.path;
        if (p == "/region")
            return HttpResponse::text(regionPlaylist(), "audio/x-mpegurl");
        if (p == "/ok")
            return HttpResponse::text(playlist(), "audio/x-mpegurl");
        // The byte 0xE9 is an accented e in ISO-8859-1 but malformed as UTF-8 here, so the row
        // passes only if the declared charset is used.
        if (p == "/latin1")
            return HttpResponse::text("#EXTINF:-1,Caf\xe9\nu\n", "text/plain; charset=ISO-8859-1");
        if (p == "/unknown-charset")
            return HttpResponse::text(playlist(), "text/plain; charset=x-nonsense");
        // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8; the whole playlist is refused
        // rather than read with replacement characters.
        if (p == "/malformed")
            return HttpResponse::text("#EXTINF:-1,Bad \xff\xfe\nu\n", "text/plain");
        if (p == "/empty")
            return HttpResponse::text("", "text/plain");
        // The body is one JSON string. Its \n escapes become line ends when decoded, and only then
        // is it a playlist of two lines.
        if (p == "/json-string")
            return HttpResponse::text("\"#EXTINF:-1,From JSON\\nhttp://j\\n\"", "application/json");
        if (p == "/json-object")
            return HttpResponse::text("{\"a\":1}", "application/json");
        if (p == "/json-invalid")
            return HttpResponse::text(playlist(), "application/json; charset=utf-8");
        if (p == "/404")
            return HttpResponse::text("gone", "text/plain", 404);
        if (p == "/401")
            return HttpResponse::text("no", "text/plain", 401);
        if (p == "/bare-extinf")
            return HttpResponse::text("#EXTINF:-1,A\nu\n#EXTINF\n", "text/plain");
        if (p == "/utf16")
            return HttpResponse::text(utf16le(u"#EXTINF:-1,Caf\u00e9 \U0001F4FA\nu\n"), "text/plain; charset=utf-16le");
        // The four extra bytes are the units D83D, a high surrogate, and 0041, the letter A, which
        // cannot complete the pair. The length is given because the last byte is zero and would
        // otherwise be lost.
        if (p == "/utf16-lone-surrogate")
            return HttpResponse::text(utf16le(u"#EXTINF:-1,A\nu\n") + QByteArray("\x3d\xd8\x41\x00", 4),
                                      "text/plain; charset=utf-16le");
        if (p == "/huge") { // over the limit, sent as the client reads
            HttpResponse s = HttpResponse::text({}, "audio/x-mpegurl");
            s.streamedBodySize = 300LL << 20;
            return s;
        }
        if (p == "/stall") {
            HttpResponse s;
            s.neverAnswer = true;
            return s;
        }
        if (p == "/stall-after-head") {
            HttpResponse s = HttpResponse::text(playlist());
            s.stallAfterHead = true;
            return s;
        }
        // 4000 ms scaled by 0.02 is a byte every 80 ms, well inside the 0.3 s idle limit. The 79
        // bytes of the playlist would need over 6 s, so the limit of 2.4 s in all must end it.
        if (p == "/drip") { // a byte every 4 s, scaled as the limits are
            HttpResponse s = HttpResponse::text(playlist());
            s.dripIntervalMs = int(4000 * kScale);
            return s;
        }
        // 1 << 40 bytes is a tebibyte, so the body cannot finish before a time or size limit does.
        if (p == "/endless") {
            HttpResponse s = HttpResponse::text({}, "audio/x-mpegurl");
            s.streamedBodySize = qint64(1) << 40;
            return s;
        }
        if (p == "/slow-body-start") {
            HttpResponse s = HttpResponse::text(playlist());
            s.headDelayMs = 1500;
            return s;
        }
        if (p.startsWith("/hop/")) { // /hop/N redirects N more times, then serves the playlist
            const int n = p.mid(5).toInt();
            return n == 0 ? HttpResponse::text(playlist())
                          : HttpResponse::redirect("/hop/" + QByteArray::number(n - 1));
        }
        return HttpResponse::notFound();
    }

    // Takes the task by value, so it lives in this coroutine's frame. The caller drops the
    // returned task and watches *done, which is set after *result, so a true value means the
    // result is complete. Both pointers must stay valid for as long as the download may resume
    // this.
    static QCoro::Task<> collect(QCoro::Task<PlaylistResult> task, PlaylistResult *result, bool *done)
    {
        *result = co_await std::move(task);
        *done = true;
    }

    // The loader outlives its task, since waitFor() runs the event loop here until the task has
    // ended.
    PlaylistResult fetch(const QString &url)
    {
        PlaylistLoader api;
        return QCoro::waitFor(api.fetchPlaylist(url));
    }

private slots:
    void initTestCase()
    {
        certs = TestCertificates::generate(certDir.path());
        QVERIFY(certs.has_value());
        // Makes the generated authority trusted in this process, which is what sets the
        // certificate of tls apart from that of untrusted.
        certs->trustAuthority();
        for (LoopbackServer *s : {&plain, &tls, &untrusted})
            s->setHandler(route);
        tls.setCertificate(certs->server, certs->serverKey);
        untrusted.setCertificate(certs->untrusted, certs->untrustedKey);
        // A failure here in initTestCase() makes Qt Test skip the tests, which could not run
        // without their servers.
        QVERIFY(plain.start(LoopbackServer::Mode::Plain));
        QVERIFY(tls.start(LoopbackServer::Mode::Tls));
        QVERIFY(untrusted.start(LoopbackServer::Mode::Tls));
        QVERIFY(stalled.start(LoopbackServer::Mode::StallHandshake));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("200") << "/ok" << true << QStringList{"One", "Two"};
        QTest::newRow("latin-1 charset") << "/latin1" << true << QStringList{QString::fromUtf8("Café")};
        QTest::newRow("unknown charset reads as UTF-8") << "/unknown-charset" << true << QStringList{"One", "Two"};
        QTest::newRow("malformed UTF-8") << "/malformed" << false << QStringList{};
        QTest::newRow("UTF-16") << "/utf16" << true << QStringList{QString::fromUtf8("Café 📺")};
        QTest::newRow("UTF-16 with a lone surrogate") << "/utf16-lone-surrogate" << false << QStringList{};
        QTest::newRow("300 MB body") << "/huge" << false << QStringList{};
        QTest::newRow("empty body") << "/empty" << false << QStringList{};
        QTest::newRow("JSON string body") << "/json-string" << true << QStringList{"From JSON"};
        QTest::newRow("JSON object body") << "/json-object" << false << QStringList{};
        QTest::newRow("declared JSON that is not JSON") << "/json-invalid" << true << QStringList{"One", "Two"};
        QTest::newRow("404") << "/404" << false << QStringList{};
        QTest::newRow("401") << "/401" << false << QStringList{};
        QTest::newRow("bare #EXTINF drops everything") << "/bare-extinf" << false << QStringList{};
        QTest::newRow("three redirects") << "/hop/3" << true << QStringList{"One", "Two"};
        // /hop/4 leads on to 3, 2, 1 and 0, one redirect more than is followed.
        QTest::newRow("four redirects") << "/hop/4" << false << QStringList{};
        QTest::newRow("head after 1.5 s") << "/slow-body-start" << true << QStringList{"One", "Two"};
    }
    void answers()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(QStringList, names);
        const PlaylistResult r = fetch(plain.baseUrl() + path);
        QCOMPARE(r.ok(), ok);
        // Stays empty when there are no items, which matches the empty name lists of the failing
        // rows; items handed over along with a failure would show here.
        QStringList got;
        if (r.items)
            for (const auto &i : *r.items)
                got << i->name();
        QCOMPARE(got, names);
    }

    void requestCarriesJsonContentTypeAndNoBody()
    {
        // Clears what earlier tests asked for, so the last record is the request made on the next
        // line.
        plain.clearRequests();
        QVERIFY(fetch(plain.baseUrl() + "/ok").ok());
        const HttpRequest &r = plain.requests().constLast();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(r.body.isEmpty());
        QVERIFY(!r.header("user-agent").contains("Telvanto"));
    }

    // 14.5 MB, so the answer is read in many pieces as it arrives.
    void largeAnswerArrivesWhole_data()
    {
        QTest::addColumn<bool>("overTls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }
    void largeAnswerArrivesWhole()
    {
        QFETCH(bool, overTls);
        // Guards the test itself: a short corpus file could arrive in one piece and prove nothing.
        QVERIFY(regionPlaylist().size() > 10'000'000);
        const PlaylistResult r = fetch((overTls ? tls : plain).baseUrl() + "/region");
        QVERIFY2(r.ok(), qPrintable(r.error));
        const auto expected = parseM3u(QString::fromUtf8(regionPlaylist()));
        QCOMPARE(r.items->size(), expected->size());
        // Hashes the JSON text of each item in order, so a difference in any written field shows.
        // The size comparison above returns on a mismatch, which keeps at(i) in range.
        QCryptographicHash got(QCryptographicHash::Sha1), want(QCryptographicHash::Sha1);
        for (qsizetype i = 0; i < expected->size(); ++i) {
            got.addData(r.items->at(i)->toJsonText().toUtf8());
            want.addData(expected->at(i)->toJsonText().toUtf8());
        }
        QCOMPARE(got.result(), want.result());
    }

    // The download and the parse need nothing from the thread that asked for
    // them: while it is busy (as the GUI thread is while the window is being
    // built), the 14.5 MB playlist still arrives and is read, and taking the
    // result is all that is left to that thread. Only the calls queued to
    // the provider are let through here; the server has a thread of its own.
    void readsWhileTheCallerIsBusy()
    {
        QThread serverThread;
        // Carries calls into the server's thread. The server is created and destroyed there,
        // because sockets and timers belong to the thread that made them.
        QObject inServerThread;
        inServerThread.moveToThread(&serverThread);
        serverThread.start();
        std::unique_ptr<LoopbackServer> server;
        QString base;
        // The blocking call returns once the lambda has run, so server and base can be captured by
        // reference and read right after it.
        QMetaObject::invokeMethod(
            &inServerThread,
            [&] {
                server = std::make_unique<LoopbackServer>();
                server->setHandler(route);
                if (server->start())
                    base = server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(!base.isEmpty());

        PlaylistResult r;
        bool done = false;
        {
            PlaylistLoader api;
            collect(api.fetchPlaylist(base + "/region"), &r, &done);
            QDeadlineTimer cap(120'000);
            // The thread's event loop never runs here: just the calls queued to the loader itself
            // are delivered. A download that relied on socket or timer events of this thread would
            // still be unfinished when the two minutes are over.
            while (!done && !cap.hasExpired()) {
                QThread::msleep(20);
                QCoreApplication::sendPostedEvents(&api, QEvent::MetaCall);
            }
        }
        QMetaObject::invokeMethod(
            &inServerThread, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        // Checked after the server thread has ended, since a failed QVERIFY returns at once and
        // would destroy a QThread that is still running.
        QVERIFY2(done, "the playlist needed the caller's event loop");
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.items->size(), parseM3u(QString::fromUtf8(regionPlaylist()))->size());
    }

    void certificates_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("ok");
        QTest::newRow("trusted authority") << 0 << true;
        QTest::newRow("signed by nobody") << 1 << false;
    }
    void certificates()
    {
        QFETCH(int, which);
        QFETCH(bool, ok);
        LoopbackServer &server = which == 0 ? tls : untrusted;
        QCOMPARE(fetch(server.baseUrl() + "/ok").ok(), ok);
    }

    void limits_data()
    {
        // Data methods run after initTestCase(), so the servers have started and their base URLs
        // are known.
        QTest::addColumn<QString>("url");
        QTest::newRow("response head never comes") << plain.baseUrl() + "/stall";
        QTest::newRow("TLS handshake never completes") << stalled.baseUrl() + "/ok";
    }
    void limits()
    {
        QFETCH(QString, url);
        QElapsedTimer clock;
        clock.start();
        const PlaylistResult r = fetch(url);
        QVERIFY(!r.ok());
        // No scale is set, so the real limit of about 5 s applies. The lower bound shows that the
        // limit ended the fetch and not an early failure; the upper one leaves room for a slow
        // machine.
        QVERIFY2(clock.elapsed() >= 4900 && clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    // Bodies that hang end within their limits (shortened here) as failed
    // downloads, which the window shows with the error dialog.
    void bodyLimits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("accepts and never answers") << "/stall"
                                                   << "time-out";
        QTest::newRow("head, then nothing") << "/stall-after-head"
                                            << "no data for";
        QTest::newRow("a byte every 4 s (scaled)") << "/drip"
                                                   << "not done within";
        QTest::newRow("endless body") << "/endless"
                                      << "";
    }
    void bodyLimits()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        // Must be set before the fetch starts. The guard takes it away again on every way out, a
        // failed check included, so other tests run with the normal limits.
        qputenv("TELVANTO_READ_LIMIT_SCALE", QByteArray::number(kScale));
        auto restore = qScopeGuard([this] {
            qunsetenv("TELVANTO_READ_LIMIT_SCALE");
            plain.dropConnections();
        });
        const PlaylistResult r = fetch(plain.baseUrl() + path);
        QVERIFY(!r.ok());
        if (reason.isEmpty()) // whichever comes first, the time or the size
            QVERIFY2(r.error.contains("not done within") || r.error.contains("larger than"), qPrintable(r.error));
        else
            QVERIFY2(r.error.contains(reason), qPrintable(r.error));
    }

    // Quitting while a download hangs (the limits as shipped: minutes)
    // returns at once, and the caller is never resumed.
    void quittingDuringAStalledDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("before the head") << "/stall";
        QTest::newRow("in the body") << "/stall-after-head";
    }
    void quittingDuringAStalledDownload()
    {
        QFETCH(QString, path);
        // The server is shared and other tests ask for the same paths, so the new request is
        // recognised by the count going up by one.
        const int before = plain.requestCount(path.toUtf8());
        PlaylistResult r;
        bool done = false;
        {
            PlaylistLoader api;
            collect(api.fetchPlaylist(plain.baseUrl() + path), &r, &done);
            // Without this wait the loader could go before its request reached the server, and no
            // stalled download would be tested.
            QTRY_COMPARE(plain.requestCount(path.toUtf8()), before + 1); // the download is under way
            QTest::qWait(200);
        } // the provider goes: this returns without waiting for the server
        QTest::qWait(200);
        // r and done are declared outside the loader's scope, so a late resume would write to live
        // variables and be seen here.
        QVERIFY(!done);
        plain.dropConnections();
    }

    // A read awaited when the program closes: its network manager deletes
    // the reply, the awaiting frame is never resumed, and the clocks of its
    // limits must not run out on the deleted reply.
    void limitsOutliveTheirReply()
    {
        auto *manager = new QNetworkAccessManager;
        QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(plain.baseUrl() + "/stall")));
        // Declared apart from the manager, so it is still alive when the delete below takes the
        // reply away from under it.
        ReplyLimits limits(reply, ReadLimits{1000, 1000, 1000, 1500, 1 << 20});
        QTRY_VERIFY(plain.requestCount("/stall") > 0);
        delete manager;
        QTest::qWait(2000); // a quiet time on purpose: every clock would have run out
        // A clock that still ran out would have recorded a breach or used the deleted reply.
        QCOMPARE(limits.breach(), ReplyLimits::Breach::None);
        plain.dropConnections();
    }
};

QTEST_GUILESS_MAIN(TestPlaylistLoader)
#include "tst_playlist_loader.moc"
