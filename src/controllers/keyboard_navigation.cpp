/*
 * Turns key presses into navigation, using one table that maps a place, a key and its modifiers to
 * an action. Window keys arrive through an event filter: the item with the focus decides the pane,
 * the table decides the action, and a signal carries it out or the key travels on. The search
 * field and the list instead ask for their action by number, and the list then asks which row a
 * move lands on. watch() has to name the panes first, as without them no window key is taken.
 */
#include "keyboard_navigation.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

namespace {
using A = KeyboardNavigation::Action;
using P = KeyboardNavigation::Place;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// To add a key: a row here; the video's keys (VideoInput) must stay free of
// every Window row, which the key tests check.
constexpr KeyboardNavigation::KeyBinding kKeys[] = {
    {P::Window, Qt::Key_F, Qt::ControlModifier, A::FocusSearch},
    {P::Window, Qt::Key_Slash, kNone, A::FocusSearch},
    {P::Window, Qt::Key_F6, kNone, A::SwitchPane},
    {P::Window, Qt::Key_G, kNone, A::ToggleGuide},
    {P::Window, Qt::Key_R, Qt::ControlModifier, A::ToggleRecording},
    {P::Sidebar, Qt::Key_Escape, kNone, A::BackToVideo},
    {P::VideoButton, Qt::Key_Escape, kNone, A::BackToVideo},
    {P::SearchField, Qt::Key_Down, kNone, A::EnterList},
    {P::List, Qt::Key_Up, kNone, A::PreviousRow},
    {P::List, Qt::Key_Down, kNone, A::NextRow},
    {P::List, Qt::Key_PageUp, kNone, A::PageUp},
    {P::List, Qt::Key_PageDown, kNone, A::PageDown},
    {P::List, Qt::Key_Home, kNone, A::FirstRow},
    {P::List, Qt::Key_End, kNone, A::LastRow},
    {P::List, Qt::Key_Return, kNone, A::PlayRow},
    {P::List, Qt::Key_Enter, Qt::KeypadModifier, A::PlayRow},
};

// Shift does not make another key of "/" on every layout, nor does the keypad.
Qt::KeyboardModifiers significant(Qt::KeyboardModifiers m, int key)
{
    // Reduces the modifiers to those the table can name, since actionFor() compares them for
    // equality and any other flag would spoil the match.
    m &= Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier | Qt::KeypadModifier;
    if (key == Qt::Key_Slash)
        m &= ~(Qt::ShiftModifier | Qt::KeypadModifier);
    // Enter gets the keypad flag even when it arrives without it, so the single table row for
    // Enter matches both ways.
    if (key == Qt::Key_Enter)
        m |= Qt::KeypadModifier;
    return m;
}

// An item counts as inside itself. A null item or a null ancestor gives false, so a pane that was
// never set or has been destroyed matches nothing.
bool isInside(const QQuickItem *item, const QQuickItem *ancestor)
{
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (i == ancestor)
            return true;
    return false;
}

// A text field takes printable keys as text.
bool takesText(const QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}
} // namespace

std::span<const KeyboardNavigation::KeyBinding> KeyboardNavigation::keyTable() { return kKeys; }

// Modifiers must match exactly after significant(): Ctrl+R finds ToggleRecording, while
// Ctrl+Shift+R finds None. The first matching row wins.
KeyboardNavigation::Action KeyboardNavigation::actionFor(Place place, int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = significant(modifiers, key);
    for (const KeyBinding &b : kKeys)
        if (b.place == place && b.key == key && b.modifiers == m)
            return b.action;
    return Action::None;
}

int KeyboardNavigation::rowAfter(Action move, int current, int count, int pageRows)
{
    if (count <= 0)
        return -1;
    const int page = std::max(1, pageRows);
    // A current row of -1 (none) or one past the end is brought into the list before the move.
    // With 10 rows and pages of 5, PageDown from row 8 gives 13, which the last line clamps to 9.
    // NextRow checks the unclamped value, so that from -1 it lands on row 0 and does not skip to
    // row 1.
    const int from = std::clamp(current, 0, count - 1);
    int to = from;
    switch (move) {
    case Action::PreviousRow: to = from - 1; break;
    case Action::NextRow: to = current < 0 ? 0 : from + 1; break;
    case Action::PageUp: to = from - page; break;
    case Action::PageDown: to = from + page; break;
    case Action::FirstRow: to = 0; break;
    case Action::LastRow: to = count - 1; break;
    default: break;
    }
    return std::clamp(to, 0, count - 1);
}

// Walks the focus chain from `from` to the first visible, enabled item of the pane. When `from` is
// the pane's only stop the walk comes back to it and the answer is null, so the caller leaves the
// focus where it is.
QQuickItem *KeyboardNavigation::nextInPane(QQuickItem *pane, QQuickItem *from, bool forward)
{
    if (!pane || !from)
        return nullptr;
    // Qt's focus chain runs through the whole window; the steps outside the
    // pane are skipped. A chain with no stop in the pane comes back to `from`.
    QQuickItem *item = from;
    // The bound ends the walk when the chain circles without meeting `from` again.
    for (int steps = 0; steps < 2000; ++steps) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == from)
            return nullptr;
        if (isInside(item, pane) && item->isVisible() && item->isEnabled())
            return item;
    }
    return nullptr;
}

KeyboardNavigation::KeyboardNavigation(QObject *parent) : QObject(parent) {}

KeyboardNavigation *KeyboardNavigation::instance()
{
    // The pointer clears itself when the application deletes the object, so a later call makes a
    // new one and does not return a dangling address.
    static QPointer<KeyboardNavigation> navigation;
    if (!navigation)
        navigation = new KeyboardNavigation(QCoreApplication::instance());
    return navigation;
}

KeyboardNavigation *KeyboardNavigation::create(QQmlEngine *, QJSEngine *)
{
    KeyboardNavigation *navigation = instance();
    QJSEngine::setObjectOwnership(navigation, QJSEngine::CppOwnership);
    return navigation;
}

// Only the SearchField rows are consulted, so Down gives EnterList and a key without such a row
// gives 0, which is None.
int KeyboardNavigation::searchFieldKey(int key, int modifiers) const
{
    return int(actionFor(Place::SearchField, key, Qt::KeyboardModifiers(modifiers)));
}

int KeyboardNavigation::listKey(int key, int modifiers) const
{
    return int(actionFor(Place::List, key, Qt::KeyboardModifiers(modifiers)));
}

int KeyboardNavigation::listRowAfter(int action, int current, int count, int pageRows) const
{
    return rowAfter(Action(action), current, count, pageRows);
}

void KeyboardNavigation::watch(QQuickItem *sidebar, QQuickItem *video)
{
    m_sidebar = sidebar;
    m_video = video;
    QQuickWindow *window = sidebar ? sidebar->window() : nullptr;
    // The panes are stored before this test, so a second call within the same window still
    // replaces them while the filter stays as it is. A null sidebar, or one in no window, takes
    // the filter off the old window.
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool KeyboardNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || watched != m_window)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Returning true stops the event here, before the window hands it to the item with the focus;
    // false lets it go on.
    return windowKey(m_window, key->key(), key->modifiers());
}

bool KeyboardNavigation::windowKey(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers)
{
    QQuickItem *focus = window->activeFocusItem();
    // Keys in a dialog, a menu or the fullscreen page are theirs.
    QQuickItem *pane = isInside(focus, m_sidebar) ? m_sidebar.data()
                       : isInside(focus, m_video) ? m_video.data()
                                                  : nullptr;
    if (!pane)
        return false;

    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Ctrl+Tab and Alt+Tab are not moves within a pane and pass through.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        // Shift+Tab may arrive as Backtab or as Tab with Shift; both go backward.
        const bool forward = key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
        emit aboutToTab(pane);
        if (QQuickItem *next = nextInPane(pane, focus, forward))
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Taken even when there is no next item, as otherwise Qt's own Tab handling could move the
        // focus out of the pane.
        return true;
    }

    // Window rows are tried before those of the pane. A "/" or G pressed in a text field drops to
    // None, finds no row in the second lookup either, and so reaches the field as text.
    Action action = actionFor(Place::Window, key, modifiers);
    if ((action == Action::FocusSearch || action == Action::ToggleGuide) && takesText(focus))
        action = Action::None; // typed
    // The picture is no tab stop; the pane's buttons are.
    if (action == Action::None)
        action = actionFor(pane == m_sidebar           ? Place::Sidebar
                           : focus->activeFocusOnTab() ? Place::VideoButton
                                                       : Place::Window,
                           key, modifiers);
    switch (action) {
    case Action::FocusSearch: emit searchRequested(); return true;
    case Action::SwitchPane:
        if (pane == m_sidebar)
            emit videoRequested();
        else
            emit sidebarRequested();
        return true;
    case Action::BackToVideo: emit videoRequested(); return true;
    case Action::ToggleGuide: emit guideRequested(); return true;
    case Action::ToggleRecording: emit recordingToggleRequested(); return true;
    default: return false;
    }
}
