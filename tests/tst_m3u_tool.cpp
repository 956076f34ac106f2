/*
 * Runs the playlist tool as a child process and compares its exit code, output and error text for
 * local files and for addresses on a loopback server. The server is started once, before the
 * tests, and answers from the same corpus the file runs read, so both routes can be held to
 * identical output. Each test goes through one helper that starts a program, waits for it and
 * returns what it left behind.
 */
#include "loopback_server.h"
#include "test_environment.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// The playlist tool as a user runs it: a file read in process, an address
// handed to its download helper, which is a program of its own.
class TestM3uTool : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server;

    struct Run
    {
        // Stays -1 when the tool times out or crashes, which matches neither the 0 nor the 1 the
        // tests expect.
        int exitCode = -1;
        QByteArray out, err;
    };

    // Runs a tool while this thread keeps serving the loopback server.
    static Run run(const QString &program, const QStringList &args)
    {
        QProcess p;
        // Connected before the start, so that even a very quick exit is recorded.
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(program, args);
        // The spy waits in an event loop, which lets the server in this same thread answer the
        // tool. A blocking waitForFinished() here would leave the tool waiting for its download
        // until the timeout.
        if (!finished.wait(30000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

private slots:
    void initTestCase()
    {
        server.setHandler([](const HttpRequest &r) {
            // The path without its leading slash is the corpus name: "/edge/ipp_vlcopt.m3u" gives
            // "edge/ipp_vlcopt.m3u". An empty result is answered as not found.
            const QByteArray bytes = TestEnvironment::corpusBytes(QString::fromUtf8(r.path.mid(1)));
            return bytes.isEmpty() ? HttpResponse::notFound() : HttpResponse::text(bytes, "audio/x-mpegurl");
        });
        QVERIFY(server.start());
    }

    void addressAndFileReadAlike_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expectedStart");
        QTest::newRow("records") << "index.m3u"
                                 << "" << QByteArray("{\"duration\":\"-1\",\"name\":");
        // The newline makes the prefix check cover the whole number: "618170" would not pass.
        QTest::newRow("count") << "index.region.m3u"
                               << "--count" << QByteArray("61817\n");
        QTest::newRow("options") << "edge/ipp_vlcopt.m3u"
                                 << "--options" << QByteArray("{\"link\":");
    }

    void addressAndFileReadAlike()
    {
        QFETCH(QString, file);
        QFETCH(QString, option);
        QFETCH(QByteArray, expectedStart);
        QStringList args;
        if (!option.isEmpty())
            args << option;
        const Run fromFile = run(TELVANTO_M3U_TOOL, args + QStringList{TestEnvironment::corpus(file)});
        const Run fromAddress = run(TELVANTO_M3U_TOOL, args + QStringList{server.baseUrl() + '/' + file});
        QCOMPARE(fromFile.exitCode, 0);
        QVERIFY2(fromFile.out.startsWith(expectedStart), fromFile.out.left(200).constData());
        QCOMPARE(fromAddress.exitCode, 0);
        QCOMPARE(fromAddress.err, QByteArray());
        QVERIFY(fromAddress.out == fromFile.out);
    }

    void failuresEndInTheErrorText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("missing file") << "/nonexistent/playlist.m3u" << QByteArray("No such file or directory");
        QTest::newRow("404") << "/no-such-playlist.m3u" << QByteArray("not found");
        QTest::newRow("nobody listening") << "http://127.0.0.1:1/index.m3u" << QByteArray("refused");
    }

    void failuresEndInTheErrorText()
    {
        QFETCH(QString, source);
        QFETCH(QByteArray, reason);
        // Only the 404 row matches and becomes an address; "/nonexistent/playlist.m3u" stays a
        // file path.
        if (source.startsWith(QLatin1String("/no-such")))
            source.prepend(server.baseUrl());
        const Run r = run(TELVANTO_M3U_TOOL, {"--count", source});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith("An error occurred while loading the playlist.\n"), r.err.constData());
        // Both sides are lowercased, so "Connection refused" and "refused" match whatever their
        // capitals.
        QVERIFY2(r.err.toLower().contains(reason.toLower()), r.err.constData());
    }

    // Copied alone, the tool still reads files and says what is missing for an address.
    void withoutItsDownloadHelper()
    {
        QTemporaryDir dir;
        const QString lone = dir.filePath("telvanto-m3u");
        // Only the tool itself goes into the temporary folder, so no helper lies beside it.
        QVERIFY(QFile::copy(TELVANTO_M3U_TOOL, lone));
        const Run file = run(lone, {"--count", TestEnvironment::corpus("index.m3u")});
        QCOMPARE(file.exitCode, 0);
        QCOMPARE(file.out, QByteArray("12791\n"));
        const Run address = run(lone, {"--count", server.baseUrl() + "/index.m3u"});
        QCOMPARE(address.exitCode, 1);
        QVERIFY2(address.err.contains("telvanto-m3u-fetch"), address.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestM3uTool)
#include "tst_m3u_tool.moc"
