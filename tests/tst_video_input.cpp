#include "controllers/video_input.h"
#include "controllers/volume_control.h"

#include <QSignalSpy>
#include <QtTest>

// The video view's rules without a window: the keys it takes, the volume steps
// and the mute button's memory, the drag and the double click. The window
// tests (tst_player) drive the same rules through the real view and libmpv.
class TestVideoInput : public QObject
{
    Q_OBJECT

private slots:
    // Whether the view takes a key, and the fullscreen requests it makes
    // of the window (keys held with Ctrl, Alt or Meta: tst_keyboard_navigation). What each playback key does to the
    // player, the window tests show through the real view and libmpv (tst_player's playbackKeys and seekKeys,
    // tst_channel_extras' zapping keys).
    void keysTakenOrLeft_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("request"); // "toggle", "leave" or none
        const int none = Qt::NoModifier;
        QTest::newRow("F") << int(Qt::Key_F) << none << true << "toggle";
        QTest::newRow("escape") << int(Qt::Key_Escape) << none << true << "leave";
        QTest::newRow("space") << int(Qt::Key_Space) << none << true << "";
        QTest::newRow("L is not I") << int(Qt::Key_L) << none << false << "";
        QTest::newRow("return") << int(Qt::Key_Return) << none << false << "";
        QTest::newRow("tab stays with the focus chain") << int(Qt::Key_Tab) << none << false << "";
    }
    void keysTakenOrLeft()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, taken);
        QFETCH(QString, request);
        VideoInput input;
        QSignalSpy toggle(&input, &VideoInput::fullscreenToggleRequested);
        QSignalSpy leave(&input, &VideoInput::fullscreenLeaveRequested);
        QCOMPARE(input.keyPressed(key, modifiers), taken);
        QCOMPARE(toggle.size(), request == "toggle" ? 1 : 0);
        QCOMPARE(leave.size(), request == "leave" ? 1 : 0);
    }

    // Each letter is one act: + and - a step, b the volume button, s<n> the
    // slider to n, v<n> a volume set by the program.
    void volumeAndMuteButton_data()
    {
        QTest::addColumn<QString>("acts");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::newRow("ten quick steps add up") << "v0 + + + + + + + + + +" << 50.0 << false;
        QTest::newRow("up at 100 stays") << "v100 +" << 100.0 << false;
        QTest::newRow("down at 0 stays") << "v0 -" << 0.0 << false;
        QTest::newRow("from libmpv's 100 before anything is asked") << "-" << 95.0 << false;
        QTest::newRow("button mutes") << "v50 b" << 0.0 << true;
        QTest::newRow("button restores") << "v50 b b" << 50.0 << false;
        QTest::newRow("restores the volume stepped to") << "v50 + + b b" << 60.0 << false;
        QTest::newRow("at 0 by the slider: full volume") << "v50 s0 b" << 100.0 << false;
        QTest::newRow("the slider forgets the mute") << "v50 b s20 b" << 0.0 << true;
        QTest::newRow("steps while muted keep the memory") << "v50 b + b" << 50.0 << false;
    }
    void volumeAndMuteButton()
    {
        QFETCH(QString, acts);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        VolumeControl v(nullptr, nullptr);
        for (const QString &act : acts.split(' ', Qt::SkipEmptyParts)) {
            const double n = act.mid(1).toDouble();
            switch (act.at(0).toLatin1()) {
            case '+': v.step(1); break;
            case '-': v.step(-1); break;
            case 'b': v.pressButton(); break;
            case 's': v.slide(n); break;
            case 'v': v.set(n); break;
            }
        }
        QCOMPARE(v.asked(), volume);
        QCOMPARE(v.mutedByButton(), muted);
    }

    // Movements as (y, left button held); the direction each one steps.
    void drag_data()
    {
        QTest::addColumn<QList<QPointF>>("moves"); // x: 1 with the button, 0 without
        QTest::addColumn<QList<int>>("steps");
        QTest::newRow("down, down, up") << QList<QPointF>{{1, 110}, {1, 120}, {1, 115}} << QList<int>{-1, -1, 1};
        QTest::newRow("sideways: no vertical part") << QList<QPointF>{{1, 100}, {1, 100}} << QList<int>{0, 0};
        QTest::newRow("hover moves in between do not count")
            << QList<QPointF>{{1, 110}, {0, 40}, {1, 110}, {1, 120}} << QList<int>{-1, 0, 0, -1};
    }
    void drag()
    {
        QFETCH(QList<QPointF>, moves);
        QFETCH(QList<int>, steps);
        VideoInput input;
        input.pressed(100);
        QList<int> seen;
        for (const QPointF &m : moves)
            seen << input.dragDirection(m.y(), m.x() ? Qt::LeftButton : Qt::NoButton);
        QCOMPARE(seen, steps);
    }

    void doubleClick()
    {
        VideoInput input;
        const qint64 t = QDateTime::currentMSecsSinceEpoch() + 1000; // past the creation
        QVERIFY(!input.isDoubleClick(t));
        QVERIFY(input.isDoubleClick(t + 399));
        QVERIFY(!input.isDoubleClick(t + 399 + 400)); // exactly 400 ms is no double click
        QVERIFY(input.isDoubleClick(t + 399 + 400 + 1));
        VideoInput fresh; // counts from its creation
        QVERIFY(fresh.isDoubleClick(QDateTime::currentMSecsSinceEpoch()));
    }
};

QTEST_GUILESS_MAIN(TestVideoInput)
#include "tst_video_input.moc"
