/*
 * Checks the key lookup and the row arithmetic of KeyboardNavigation through data tables: a _data
 * method fills the rows, and Qt runs the test method of the same name once for each row. Enum
 * values pass through the tables as ints and are cast back just before the call. A further test
 * walks the program's own key table and asks VideoInput about its keys, so a binding added later
 * is checked too. The tests share no state and can run in any order.
 */
#include "controllers/keyboard_navigation.h"
#include "controllers/video_input.h"

#include <QtTest>

// The keys that lead through the window without a mouse, without a window:
// which key does what where, the rows a list key lands on, and that the
// window's keys leave the video every key it has. The window test
// (tst_accessibility) drives the same keys through the real views.
class TestKeyboardNavigation : public QObject
{
    Q_OBJECT
    using A = KeyboardNavigation::Action;
    using P = KeyboardNavigation::Place;

private slots:
    void keyTable_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        // Takes the enums by type, so a place and an action in the wrong order do not compile; the
        // int columns alone would accept them.
        auto row = [](const char *name, P place, int key, Qt::KeyboardModifiers m, A action) {
            QTest::newRow(name) << int(place) << key << int(m) << int(action);
        };
        const auto none = Qt::NoModifier;
        row("Ctrl+F", P::Window, Qt::Key_F, Qt::ControlModifier, A::FocusSearch);
        row("F alone is the video's", P::Window, Qt::Key_F, none, A::None);
        // A modifier too many makes another key: Shift added to Ctrl+F finds nothing. Slash is the
        // exception below, because some layouts can only type it with Shift.
        row("Ctrl+Shift+F", P::Window, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, A::None);
        row("slash", P::Window, Qt::Key_Slash, none, A::FocusSearch);
        row("slash typed with Shift", P::Window, Qt::Key_Slash, Qt::ShiftModifier, A::FocusSearch);
        row("slash on the keypad", P::Window, Qt::Key_Slash, Qt::KeypadModifier, A::FocusSearch);
        row("F6", P::Window, Qt::Key_F6, none, A::SwitchPane);
        // Escape depends on the place: it leads back from the sidebar or a video button, but gives
        // None for the window at large.
        row("escape in the sidebar", P::Sidebar, Qt::Key_Escape, none, A::BackToVideo);
        row("escape on a video button", P::VideoButton, Qt::Key_Escape, none, A::BackToVideo);
        row("escape is the picture's", P::Window, Qt::Key_Escape, none, A::None);
        row("down in the search field", P::SearchField, Qt::Key_Down, none, A::EnterList);
        row("up in the search field", P::SearchField, Qt::Key_Up, none, A::None);
        row("up", P::List, Qt::Key_Up, none, A::PreviousRow);
        row("down", P::List, Qt::Key_Down, none, A::NextRow);
        row("page up", P::List, Qt::Key_PageUp, none, A::PageUp);
        row("page down", P::List, Qt::Key_PageDown, none, A::PageDown);
        row("home", P::List, Qt::Key_Home, none, A::FirstRow);
        row("end", P::List, Qt::Key_End, none, A::LastRow);
        row("return", P::List, Qt::Key_Return, none, A::PlayRow);
        // Qt reports the keypad's Enter as a key of its own, with KeypadModifier set, so it needs
        // a binding apart from Return.
        row("enter", P::List, Qt::Key_Enter, Qt::KeypadModifier, A::PlayRow);
        row("shift+down", P::List, Qt::Key_Down, Qt::ShiftModifier, A::None);
    }
    void keyTable()
    {
        QFETCH(int, place);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QCOMPARE(int(KeyboardNavigation::actionFor(P(place), key, Qt::KeyboardModifiers(modifiers))), action);
    }

    // The video keeps its keys: no key of the window (read before the
    // video sees it) is one of the video's, and the video takes none held
    // with Ctrl, Alt or Meta.
    void theVideoKeepsItsKeys()
    {
        for (const KeyboardNavigation::KeyBinding &b : KeyboardNavigation::keyTable()) {
            // Keys of the other places may be the video's as well: Up moves through the list, and
            // VideoInput takes Up too.
            if (b.place != P::Window)
                continue;
            // Shift and the keypad do not count here, because VideoInput still takes a key held
            // with them, as the last checks below show. A window key bound with Shift could
            // therefore still clash with the video.
            const bool plain = !(b.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            QVERIFY2(!plain || !VideoInput::bindingFor(b.key), qPrintable(QKeySequence(b.key).toString()));
        }
        VideoInput input;
        QVERIFY(!input.keyPressed(Qt::Key_F, Qt::ControlModifier));
        QVERIFY(!input.keyPressed(Qt::Key_Space, Qt::AltModifier));
        QVERIFY(input.keyPressed(Qt::Key_F, Qt::ShiftModifier)); // a capital F is still F
        QVERIFY(input.keyPressed(Qt::Key_Up, Qt::KeypadModifier));
    }

    void rowAfter_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("row");
        auto row = [](const char *name, A a, int current, int count, int to) {
            QTest::newRow(name) << int(a) << current << count << to;
        };
        // A current row of -1 means that no row is chosen yet.
        row("down from nothing: the first", A::NextRow, -1, 10, 0);
        row("down", A::NextRow, 3, 10, 4);
        row("down on the last stays", A::NextRow, 9, 10, 9);
        row("up", A::PreviousRow, 3, 10, 2);
        row("up on the first stays", A::PreviousRow, 0, 10, 0);
        // With a page of 7 rows, 2 + 7 gives 9. Further on, 27 + 7 = 34 is held at the last row,
        // 29, and 4 - 7 = -3 at row 0.
        row("page down", A::PageDown, 2, 30, 9);
        row("page down near the end: the last", A::PageDown, 27, 30, 29);
        row("page up near the top: the first", A::PageUp, 4, 30, 0);
        row("home", A::FirstRow, 17, 30, 0);
        row("end", A::LastRow, 0, 30, 29);
        row("empty list", A::NextRow, -1, 0, -1);
        // Row 40 is first brought back to the last of five rows, 4, and then moved up to 3. Moving
        // first and limiting afterwards would give 4.
        row("current past a shortened list", A::PreviousRow, 40, 5, 3);
    }
    void rowAfter()
    {
        QFETCH(int, action);
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, row);
        // The last argument is the page size in rows, which the page up and page down rows count
        // on.
        QCOMPARE(KeyboardNavigation::rowAfter(A(action), current, count, 7), row);
    }
};

QTEST_GUILESS_MAIN(TestKeyboardNavigation)
#include "tst_keyboard_navigation.moc"
