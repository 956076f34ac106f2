import QtQuick
import Telvanto

// A list of the sidebar that the keyboard walks: one stop in the Tab order;
// its current row holds the focus, so a screen reader reads each row as it
// is reached. The mouse never gives it the focus: the keys stay with the
// video after a click.
ListView {
    id: view
    property int rowHeight: 40
    signal activated(int index)
    signal leftAtTop() // Up on the first row

    activeFocusOnTab: true
    keyNavigationEnabled: false // the keys below are the list's
    currentIndex: -1
    Accessible.role: Accessible.List

    // Into the list from the keyboard: the current row, or the first.
    function focusCurrentRow(reason) {
        if (count === 0)
            return
        if (currentIndex < 0)
            currentIndex = 0
        positionViewAtIndex(currentIndex, ListView.Contain)
        if (currentItem)
            currentItem.forceActiveFocus(reason)
    }
    onActiveFocusChanged: if (activeFocus && !(currentItem && currentItem.activeFocus)) focusCurrentRow(Qt.TabFocusReason)

    Keys.onPressed: e => {
        const action = KeyboardNavigation.listKey(e.key, e.modifiers)
        if (action === KeyboardNavigation.None)
            return
        e.accepted = true
        if (action === KeyboardNavigation.PlayRow) {
            if (currentIndex >= 0)
                view.activated(currentIndex)
            return
        }
        if (action === KeyboardNavigation.PreviousRow && currentIndex <= 0) {
            view.leftAtTop()
            return
        }
        currentIndex = KeyboardNavigation.listRowAfter(action, currentIndex, count, Math.floor(height / rowHeight))
        focusCurrentRow(Qt.TabFocusReason)
    }
}
