#include "platform/wake_lock.h"
#include "portal_inhibit_standin.h"
#include "screen_saver_standin.h"
#include "test_environment.h"

#include <QtTest>
#include <optional>

// The display lock against a screen saver stand-in on the test's own session bus.
class TestWakeLock : public QObject
{
    Q_OBJECT
    TestEnvironment env;

private slots:
    void initTestCase() { QVERIFY2(env.sessionBus().isRunning(), "dbus-daemon did not start"); }

    // Each letter is a request: a = acquire, r = release. The desktop
    // answers Inhibit after 200 ms, so requests overlap its answers as they
    // do when channels are zapped through. The desktop is a screen saver
    // (KDE, Xfce), the portal alone (a sandbox), or GNOME's: a screen saver
    // without Inhibit beside the portal.
    void requestsEndInOneLockOrNone_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<int>("locks");
        QTest::newRow("play") << "screen saver"
                              << "a" << 1;
        QTest::newRow("play, stop") << "screen saver"
                                    << "ar" << 0;
        QTest::newRow("play, stop, play (zap)") << "screen saver"
                                                << "ara" << 1;
        QTest::newRow("zapping") << "screen saver"
                                 << "ararara" << 1;
        QTest::newRow("two views, one stops") << "screen saver"
                                              << "aar" << 1;
        QTest::newRow("two views, both stop") << "screen saver"
                                              << "aarr" << 0;
        QTest::newRow("a release too many") << "screen saver"
                                            << "arr" << 0;
        QTest::newRow("portal: play") << "portal"
                                      << "a" << 1;
        QTest::newRow("portal: play, stop") << "portal"
                                            << "ar" << 0;
        QTest::newRow("portal: zapping") << "portal"
                                         << "ararara" << 1;
        QTest::newRow("GNOME: play") << "GNOME"
                                     << "a" << 1;
        QTest::newRow("GNOME: play, stop") << "GNOME"
                                           << "ar" << 0;
        QTest::newRow("GNOME: zapping") << "GNOME"
                                        << "ararara" << 1;
        QTest::newRow("GNOME: two views, both stop") << "GNOME"
                                                     << "aarr" << 0;
    }
    void requestsEndInOneLockOrNone()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, requests);
        QFETCH(int, locks);
        std::optional<ScreenSaverStandIn> screenSaver;
        std::optional<PortalInhibitStandIn> portal;
        if (desktop != "portal") {
            screenSaver.emplace();
            QVERIFY(screenSaver->isRegistered());
            screenSaver->setAnswerDelayMs(200);
            screenSaver->setWithoutInhibit(desktop == "GNOME");
        }
        if (desktop != "screen saver") {
            portal.emplace();
            QVERIFY(portal->isRegistered());
            portal->setAnswerDelayMs(200);
        }
        WakeLock lock(nullptr);
        for (QChar c : requests) {
            c == u'a' ? lock.acquire() : lock.release();
            QTest::qWait(50); // the next request while the answer is on its way
        }
        QCOMPARE(lock.count(), locks); // the views still asking
        if (screenSaver)
            QVERIFY(screenSaver->settle());
        if (desktop == "screen saver") {
            QCOMPARE(screenSaver->active(), locks);
        } else { // the portal holds it
            QTRY_COMPARE(portal->active(), locks);
            QCOMPARE(portal->lastFlags(), 8u); // idle
            QCOMPARE(portal->lastReason(), QString("Playing a channel"));
            if (screenSaver)
                QCOMPARE(screenSaver->active(), 0);
        }
        while (lock.count() > 0)
            lock.release();
        if (screenSaver) {
            QVERIFY(screenSaver->settle());
            QCOMPARE(screenSaver->active(), 0);
        }
        QTRY_COMPARE(portal ? portal->active() : 0, 0);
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
