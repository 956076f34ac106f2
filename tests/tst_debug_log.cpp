/*
 * Sends one line per layer through the debug log and checks which of them reach an installed sink,
 * first under different filter rules and then after the program's muting call. The sink collects
 * lines in a list local to the test. Sink and filter rules are shared by the whole process.
 */
#include "base/debug_log.h"

#include <QtTest>

// The debug log's lines go through one sink; QT_LOGGING_RULES (here the same
// rules set in the program) choose the layers whose lines reach it.
class TestDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void rulesChooseTheLayers_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("no rules: every layer") << QString() << QStringList{"player", "backend", "controllers"};
        QTest::newRow("one layer off") << "telvanto.player.info=false" << QStringList{"backend", "controllers"};
        // Qt lets the later matching rule win, so the wildcard turns info off and the second line
        // brings the backend back.
        QTest::newRow("one layer only") << "telvanto.*.info=false\ntelvanto.backend.info=true"
                                        << QStringList{"backend"};
        QTest::newRow("debug level off keeps info")
            << "telvanto.*.debug=false" << QStringList{"player", "backend", "controllers"};
    }

    void rulesChooseTheLayers()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, written);
        QStringList lines;
        DebugLog::setSink([&lines](const QString &line) { lines << line; });
        QLoggingCategory::setFilterRules(rules);
        DebugLog::write(logPlayer(), QStringLiteral("player"));
        DebugLog::write(logBackend(), QStringLiteral("backend"));
        DebugLog::write(logControllers(), QStringLiteral("controllers"));
        // Rules and sink are reset ahead of the compare, since a failing QCOMPARE returns at once
        // and the sink refers to the local list.
        QLoggingCategory::setFilterRules(QString());
        DebugLog::setSink({});
        QCOMPARE(lines, written);
    }

    void mutedUnlessAsked()
    {
        QStringList lines;
        DebugLog::setSink([&lines](const QString &line) { lines << line; });
        qunsetenv("TELVANTO_DEBUG");
        DebugLog::muteUnlessRequested();
        DebugLog::write(logApp(), QStringLiteral("not kept"));
        QVERIFY(lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debug_log.moc"
