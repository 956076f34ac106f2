#include "loopback_server.h"
#include "platform/preference_store.h"
#include "platform/single_instance.h"
#include "test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>
#include <memory>

// The real program, started as a user starts it, on this test's own display
// and folders: one runs, a later start hands it its arguments and ends.
class TestSingleInstance : public QObject
{
    Q_OBJECT
    TestEnvironment env;
    LoopbackServer server; // a playlist handed over to the running program

    // A running program and what it has written to its debug log so far.
    struct Program
    {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QByteArray log;
        qint64 pid() const { return process->processId(); }
    };

    static std::unique_ptr<Program> launch(const QStringList &arguments = {}, const QString &startupId = {})
    {
        auto program = std::make_unique<Program>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TELVANTO_DEBUG", "1");
        if (!startupId.isEmpty())
            environment.insert("DESKTOP_STARTUP_ID", startupId);
        program->process->setProcessEnvironment(environment);
        QProcess *process = program->process.get();
        QByteArray *log = &program->log;
        connect(process, &QProcess::readyReadStandardError, process,
                [process, log] { *log += process->readAllStandardError(); });
        process->start(QStringLiteral(TELVANTO_PROGRAM), arguments);
        process->waitForStarted(30000);
        return program;
    }

    static void stop(Program &program)
    {
        program.process->kill();
        program.process->waitForFinished(10000);
    }

    // The visible top-level windows on this display, or those of one process.
    static QStringList windows(qint64 pid = 0)
    {
        QProcess search;
        search.start("xdotool", pid ? QStringList{"search", "--onlyvisible", "--pid", QString::number(pid)}
                                    : QStringList{"search", "--onlyvisible", "--name", "."});
        search.waitForFinished(10000);
        return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    static QString configFolder() { return QFileInfo(PreferenceStore::defaultFileName()).absolutePath(); }
    static QStringList configFiles() { return QDir(configFolder()).entryList(QDir::Files | QDir::Hidden); }

    // Until the program shows its window (a slow start under load included).
    static bool waitForWindow(const Program &program)
    {
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            if (program.process->state() != QProcess::Running)
                return false;
            if (!windows(program.pid()).isEmpty())
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(TELVANTO_PROGRAM).isExecutable(), TELVANTO_PROGRAM);
        QVERIFY(QProcess::execute("xdotool", {"version"}) == 0);
        // A preferences file that the later start must not touch.
        PreferenceStore store;
        store.setInteger("msgCount", 3);
        QVERIFY(store.flush());
        server.setHandler([](const HttpRequest &r) {
            if (r.path != "/handed.m3u")
                return HttpResponse::notFound();
            return HttpResponse::text("#EXTM3U\n#EXTINF:-1,Handed\nhttp://127.0.0.1:9/h.ts\n", "audio/x-mpegurl");
        });
        QVERIFY(server.start());
    }

    void cleanupTestCase()
    {
        // The last program was killed: its socket and lock stay in the shared runtime folder.
        SingleInstance names(configFolder());
        QFile::remove(names.socketPath());
        QFile::remove(names.lockPath());
    }

    // The first argument, a playlist's address, becomes a source of the
    // running program, which fetches it; the log names no password.
    void laterStartHandsOverAndEnds()
    {
        auto first = launch();
        QVERIFY2(waitForWindow(*first), first->log.constData());
        const QStringList shown = windows();
        const QStringList filesBefore = configFiles();

        const QString playlist = server.baseUrl() + "/handed.m3u";
        auto second = launch({playlist, "http://u:secret-77@127.0.0.1:9/get.php?username=u&password=secret-77"});
        QVERIFY(second->process->waitForFinished(60000));
        QCOMPARE(second->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->process->exitCode(), 0);
        QVERIFY2(second->log.contains("arguments handed over"), second->log.constData());
        QTRY_VERIFY2_WITH_TIMEOUT(first->log.contains("A later start handed over 2 arguments: " + playlist.toUtf8() +
                                                      " http://127.0.0.1:9/get.php"),
                                  first->log.constData(), 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(server.requestCount("/handed.m3u") > 0, first->log.constData(), 30000);
        QVERIFY2(!first->log.contains("secret-77"), first->log.constData());
        QVERIFY2(!second->log.contains("secret-77"), second->log.constData());
        QCOMPARE(windows(), shown); // no window came or went
        QCOMPARE(first->process->state(), QProcess::Running);
        QCOMPARE(configFiles(), filesBefore);
        stop(*first);
    }

    // A program killed outright leaves its socket and lock file behind: the
    // next start is the running one all the same, and later starts reach it.
    void aKilledProgramBlocksNoStart()
    {
        auto first = launch();
        QVERIFY2(waitForWindow(*first), first->log.constData());
        stop(*first);
        QCOMPARE(first->process->exitStatus(), QProcess::CrashExit);
        SingleInstance names(configFolder());
        QVERIFY(QFileInfo::exists(names.socketPath()));
        QVERIFY(QFileInfo::exists(names.lockPath()));

        auto next = launch();
        QVERIFY2(waitForWindow(*next), next->log.constData());
        auto later = launch({"again"});
        QVERIFY(later->process->waitForFinished(60000));
        QCOMPARE(later->process->exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(
            next->log.contains("handed over 1 arguments: " + QFileInfo("again").absoluteFilePath().toUtf8()),
            next->log.constData(), 30000);
        stop(*next);
    }

    // Two starts at the same moment: one runs, the other hands over to it.
    void twoStartsAtOnceMakeOneProgram()
    {
        auto a = launch({"a"});
        auto b = launch({"b"});
        QTRY_VERIFY_WITH_TIMEOUT(
            a->process->state() == QProcess::NotRunning || b->process->state() == QProcess::NotRunning, 120000);
        Program &ended = a->process->state() == QProcess::NotRunning ? *a : *b;
        Program &running = &ended == a.get() ? *b : *a;
        QCOMPARE(ended.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(ended.process->exitCode() == 0, ended.log.constData());
        QVERIFY2(waitForWindow(running), running.log.constData());
        const QByteArray word = &ended == a.get() ? "a" : "b";
        QTRY_VERIFY2_WITH_TIMEOUT(running.log.contains("handed over 1 arguments: " +
                                                       QFileInfo(QString::fromUtf8(word)).absoluteFilePath().toUtf8()),
                                  running.log.constData(), 30000);
        QCOMPARE(windows(running.pid()).size(), 1);
        stop(running);
    }

    // On X11 the running program asks the window manager for the focus with
    // the time of the user's later start, and ends that start's launch
    // feedback, which would otherwise wait for a window that never comes.
    void laterStartOnX11UsesItsStartupId()
    {
        auto first = launch();
        QVERIFY2(waitForWindow(*first), first->log.constData());
        const QString window = QString::number(windows(first->pid()).first().toULongLong(), 16);
        // What reaches the root window, as a window manager would see it.
        QProcess watch;
        QByteArray seen;
        connect(&watch, &QProcess::readyReadStandardOutput, &watch, [&] { seen += watch.readAllStandardOutput(); });
        watch.start("xev", {"-root", "-event", "substructure", "-event", "property"});
        QVERIFY(watch.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            (QProcess::execute("xprop", {"-root", "-f", "TELVANTO_PROBE", "8s", "-set", "TELVANTO_PROBE", "x"}),
             seen.contains("TELVANTO_PROBE")),
            30000); // it is listening

        auto later = launch({}, "telvanto-test_TIME4242");
        QVERIFY(later->process->waitForFinished(60000));
        QCOMPARE(later->process->exitCode(), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(seen.contains("(_NET_ACTIVE_WINDOW)") && seen.contains("(_NET_STARTUP_INFO_BEGIN)"),
                                  seen.right(2000).constData(), 30000);
        const qsizetype at = seen.indexOf("(_NET_ACTIVE_WINDOW)");
        const QByteArray event = seen.mid(seen.lastIndexOf("ClientMessage event", at), at);
        QVERIFY2(event.contains("window 0x" + window.toLatin1()), event.constData());
        watch.kill();
        watch.waitForFinished();
        stop(*first);
    }

    // Programs with preferences folders of their own never meet.
    void otherFoldersMeetElsewhere()
    {
        SingleInstance here(configFolder());
        SingleInstance there(env.path() + "/elsewhere");
        QVERIFY(here.socketPath() != there.socketPath());
        QVERIFY(here.lockPath() != there.lockPath());
        QCOMPARE(QFileInfo(here.socketPath()).absolutePath(), QFileInfo(there.socketPath()).absolutePath());
    }
};

// A display connection of the test's own for its whole run: Xvfb resets when
// its last client leaves, and a program starting then finds no display.
QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
