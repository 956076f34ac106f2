// libmpv opened at run time: who waits for it, on which thread, and when.
#include <QThread>
#include <QtTest>

#include "player/mpv_library.h"

class TestMpvLibrary : public QObject
{
    Q_OBJECT
private slots:
    // The program's entry defers the opening; the player's creation waits
    // for it through the event loop, on the GUI thread, and a waiter whose
    // object is gone is skipped. One process, one library: one test.
    void waitersRunOnTheGuiThreadOnceOpen()
    {
        MpvLibrary::deferLoading();
        QObject context;
        bool called = false, goneCalled = false;
        QThread *thread = nullptr;
        MpvLibrary::whenLoaded(&context, [&] {
            called = true;
            thread = QThread::currentThread();
        });
        auto *gone = new QObject;
        MpvLibrary::whenLoaded(gone, [&] { goneCalled = true; });
        delete gone;
        QTest::qWait(300);
        QVERIFY2(!called, "deferred: nothing may open the library but loadInBackground");

        MpvLibrary::loadInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(called, 60000);
        QCOMPARE(thread, QThread::currentThread());
        QVERIFY(MpvLibrary::get().loaded);
        QCoreApplication::processEvents();
        QVERIFY(!goneCalled);

        // Once open, a waiter still comes through the loop, never inside the call.
        bool later = false;
        MpvLibrary::whenLoaded(&context, [&] { later = true; });
        QVERIFY(!later);
        QTRY_VERIFY(later);
    }

    // The client APIs the program was written for: 2.x. From 2.3 (mpv
    // 0.38) "loadfile" takes a playlist index before its options.
    void clientApiVersions_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("index");
        QTest::newRow("mpv 0.34 (1.109)") << 1 << 109 << false << false;
        QTest::newRow("mpv 0.35 (2.0)") << 2 << 0 << true << false;
        QTest::newRow("mpv 0.37 (2.2)") << 2 << 2 << true << false;
        QTest::newRow("mpv 0.38 (2.3)") << 2 << 3 << true << true;
        QTest::newRow("mpv 0.40 (2.5)") << 2 << 5 << true << true;
        QTest::newRow("a next major (3.0)") << 3 << 0 << false << true;
    }
    void clientApiVersions()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, accepted);
        QFETCH(bool, index);
        const unsigned long version = MPV_MAKE_VERSION(major, minor);
        QCOMPARE(MpvLibrary::acceptsClientApi(version), accepted);
        QCOMPARE(MpvLibrary::loadfileTakesIndex(version), index);
    }

    // The library on this machine is one of them, and its version was read.
    void theInstalledLibraryIsAccepted()
    {
        const MpvLibrary &library = MpvLibrary::get();
        QVERIFY2(library.loaded, qPrintable(library.failure));
        QVERIFY(library.failure.isEmpty());
        QCOMPARE(library.clientApi >> 16, 2ul);
        QVERIFY(library.clientApi >= MPV_MAKE_VERSION(2, 0));
    }
};

QTEST_GUILESS_MAIN(TestMpvLibrary)
#include "tst_mpv_library.moc"
