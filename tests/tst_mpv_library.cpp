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
};

QTEST_GUILESS_MAIN(TestMpvLibrary)
#include "tst_mpv_library.moc"
