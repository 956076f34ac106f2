#include "platform/wake_lock.h"
#include "screen_saver_standin.h"
#include "test_environment.h"

#include <QtTest>

// The display lock against a screen saver stand-in on the test's own session bus.
class TestWakeLock : public QObject
{
    Q_OBJECT
    TestEnvironment env;

private slots:
    void initTestCase() { QVERIFY2(env.sessionBus().isRunning(), "dbus-daemon did not start"); }

    // Each letter is a request: a = acquire, r = release. The screen saver
    // answers Inhibit after 200 ms, so requests overlap its answers as they
    // do when channels are zapped through.
    void requestsEndInOneLockOrNone_data()
    {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<int>("locks");
        QTest::newRow("play") << "a" << 1;
        QTest::newRow("play, stop") << "ar" << 0;
        QTest::newRow("play, stop, play (zap)") << "ara" << 1;
        QTest::newRow("zapping") << "ararara" << 1;
        QTest::newRow("two views, one stops") << "aar" << 1;
        QTest::newRow("two views, both stop") << "aarr" << 0;
        QTest::newRow("a release too many") << "arr" << 0;
    }
    void requestsEndInOneLockOrNone()
    {
        QFETCH(QString, requests);
        QFETCH(int, locks);
        ScreenSaverStandIn screenSaver;
        QVERIFY(screenSaver.isRegistered());
        screenSaver.setAnswerDelayMs(200);
        WakeLock lock(nullptr);
        for (QChar c : requests) {
            c == u'a' ? lock.acquire() : lock.release();
            QTest::qWait(50); // the next request while the answer is on its way
        }
        QCOMPARE(lock.count(), locks); // the views still asking
        QVERIFY(screenSaver.settle());
        QCOMPARE(screenSaver.active(), locks);
        while (lock.count() > 0)
            lock.release();
        QVERIFY(screenSaver.settle());
        QCOMPARE(screenSaver.active(), 0);
    }

    void noScreenSaverIsIgnored()
    {
        WakeLock lock(nullptr);
        lock.acquire();
        QTest::qWait(300); // a quiet time on purpose: the failed call is heard and nothing breaks
        QCOMPARE(lock.count(), 1);
        lock.release();
        QCOMPARE(lock.count(), 0);
        // A screen saver that appears later is used by the next request.
        ScreenSaverStandIn screenSaver;
        QVERIFY(screenSaver.isRegistered());
        lock.acquire();
        QTRY_COMPARE(screenSaver.active(), 1);
        lock.release();
        QTRY_COMPARE(screenSaver.active(), 0);
    }
};

QTEST_GUILESS_MAIN(TestWakeLock)
#include "tst_wake_lock.moc"
