#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <span>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

// The keys that lead around the window without a mouse, beside the video's
// own (VideoInput): into the search field, between the sidebar and the
// video, through a pane's controls, and along the channel list. The video
// keeps every key it has; these are keys it does not use, or keys of places
// that have the focus instead of the video (the search field, the list).
//
// The window-wide keys are read by an event filter on the window, before
// any item sees them; the search field and the list forward their keys here
// and do what the answer says.
class KeyboardNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Action {
        None,
        FocusSearch,  // the search field, from anywhere in the window
        SwitchPane,   // the sidebar and the video in turn
        BackToVideo,  // from the sidebar, or from a button of the video's pane
        EnterList,    // from the search field: the list's current row
        BackToSearch, // from the list's first row
        PreviousRow,
        NextRow,
        PageUp,
        PageDown,
        FirstRow,
        LastRow,
        PlayRow,
        ToggleGuide,    // the guide grid, opened or closed
        ToggleRecording // record the channel playing, or stop
    };
    Q_ENUM(Action)
    // Where a key is pressed: the window (unless a text field takes it as
    // text), the sidebar, a button of the video's pane (not the picture,
    // whose keys are the video's), the search field or the channel list.
    enum class Place { Window, Sidebar, VideoButton, SearchField, List };
    Q_ENUM(Place)
    struct KeyBinding
    {
        Place place;
        int key;
        Qt::KeyboardModifiers modifiers;
        Action action;
    };
    static std::span<const KeyBinding> keyTable();
    static Action actionFor(Place place, int key, Qt::KeyboardModifiers modifiers);
    // The row a move lands on, within 0..count-1; -1 for an empty list.
    static int rowAfter(Action move, int current, int count, int pageRows);
    // The next item with the focus on Tab (forward) or Shift+Tab, kept
    // inside the pane: after the pane's last control comes its first.
    static QQuickItem *nextInPane(QQuickItem *pane, QQuickItem *from, bool forward);

    // Takes a parent so that QML uses create() instead of constructing its own.
    explicit KeyboardNavigation(QObject *parent);
    static KeyboardNavigation *instance();
    static KeyboardNavigation *create(QQmlEngine *, QJSEngine *);

    // For the views: the action of a key pressed in the search field or the list.
    Q_INVOKABLE int searchFieldKey(int key, int modifiers) const;
    Q_INVOKABLE int listKey(int key, int modifiers) const;
    Q_INVOKABLE int listRowAfter(int action, int current, int count, int pageRows) const;
    // The pane's first stop of the Tab order; null when it has none.
    Q_INVOKABLE QQuickItem *firstInPane(QQuickItem *pane) const { return nextInPane(pane, pane, true); }

    // The two panes of the home page; the window's keys are watched from now on.
    Q_INVOKABLE void watch(QQuickItem *sidebar, QQuickItem *video);
    Q_INVOKABLE void requestVideo() { emit videoRequested(); }
    Q_INVOKABLE void requestSearch() { emit searchRequested(); }

signals:
    void searchRequested();
    void sidebarRequested();
    void videoRequested();
    void guideRequested();
    void recordingToggleRequested();
    // Before Tab moves the focus inside a pane: controls built only on
    // demand (the video's bars) are built now.
    void aboutToTab(QQuickItem *pane);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool windowKey(QQuickWindow *window, int key, Qt::KeyboardModifiers modifiers);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_sidebar;
    QPointer<QQuickItem> m_video;
};
