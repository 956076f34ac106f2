import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// The sidebar: window buttons, browse/favourites switch, browsing controls,
// the list area and the footer. The whole of it is rebuilt on the remote
// controller's "sidebar" update (the notice button and its badge).
Item {
    id: sidebar
    objectName: "sidebar"

    Rectangle {
        anchors.fill: parent
        color: Theme.sidebarBackground
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.divider
        z: 2
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: sidebarContent
    }

    // From the keyboard: the search field (Ctrl+F, "/"), shown first if the
    // favourites are; and the sidebar as a whole (F6): the list, or else the
    // search field, or else the switch.
    function focusSearch(reason) {
        if (!MainController.isBrowseMode)
            MainController.toggleSearchMode(true)
        searchFocusRequested(reason)
    }
    function focusPane(reason) {
        paneFocusRequested(reason)
    }
    // Taken up by the content shown (rebuilt on each "sidebar" update).
    signal searchFocusRequested(int reason)
    signal paneFocusRequested(int reason)
    Connections {
        target: RemoteController
        function onUpdated(tag) {
            if (tag === "sidebar") {
                content.active = false
                content.active = true
            }
        }
    }

    Component {
        id: sidebarContent
        ColumnLayout {
            id: column
            spacing: 0
            readonly property int year: new Date().getFullYear()
            function focusSearch(reason) {
                searchBox.forceActiveFocus(reason)
                searchBox.selectAll()
            }
            function focusPane(reason) {
                if (focusListArea(reason, false))
                    return
                if (MainController.isBrowseMode)
                    focusSearch(reason)
                else
                    modeSwitch.focusSelected(reason)
            }
            Connections {
                target: sidebar // qmllint disable unqualified
                function onSearchFocusRequested(reason) { column.focusSearch(reason) }
                function onPaneFocusRequested(reason) { column.focusPane(reason) }
            }
            // The list shown, channels or groups, from the keyboard.
            function focusListArea(reason, fromTop) {
                const channels = listArea.item as ChannelList
                if (channels)
                    return channels.focusList(reason, fromTop)
                const groups = listArea.item as CategoryList
                return groups ? groups.focusList(reason, fromTop) : false
            }
            Component.onCompleted: noticePresentAtBuild = RemoteController.hasMessage
            property bool noticePresentAtBuild: false

            // 1. the window's buttons lie over this strip, which also moves the window
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                objectName: "titleStrip"
                DragHandler {
                    target: null
                    onActiveChanged: if (active) column.Window.window.startSystemMove()
                }
                TapHandler {
                    onDoubleTapped: {
                        const w = column.Window.window
                        if (w.visibility === Window.Maximized) w.showNormal(); else w.showMaximized()
                    }
                }
                WindowButtons {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            // 2. switch
            SegmentSwitch {
                id: modeSwitch
                objectName: "modeSwitch"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                segments: [{ name: "Search", label: qsTr("Search"), value: true },
                           { name: "Favorites", label: qsTr("Favorites"), value: false }]
                value: MainController.isBrowseMode
                onChosen: v => { if (v !== undefined && v !== null) MainController.toggleSearchMode(v) }
            }

            Item { Layout.preferredHeight: 8 }

            // 4. browsing controls
            ColumnLayout {
                visible: MainController.isBrowseMode
                Layout.fillWidth: true
                spacing: 0
                SearchBox {
                    id: searchBox
                    onEnterList: column.focusListArea(Qt.TabFocusReason, true)
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                }
                Item { Layout.preferredHeight: 8 }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 4
                    ComboBox {
                        id: modeMenu
                        objectName: "modeMenu"
                        width: 190
                        // The five modes, the user's sources, "Add playlist…".
                        model: SourceController.menu
                        textRole: "text"
                        currentIndex: SourceController.menuIndex
                        flat: true
                        Accessible.name: qsTr("List mode: %1").arg(displayText)
                        FocusRing { visible: modeMenu.visualFocus }
                        onActivated: index => SourceController.activate(index)
                        popup.background: Rectangle {
                            color: Theme.pageBackground
                            radius: 3
                        }
                    }
                    ToolButton {
                        id: reloadButton
                        objectName: "reloadButton"
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Reload list")
                        FocusRing { visible: reloadButton.visualFocus }
                        anchors.verticalCenter: parent.verticalCenter
                        contentItem: Icon { name: "assignment_return"; size: 24 }
                        onClicked: MainController.loadList()
                    }
                }
            }

            // A source of the user's: its group filter and its menu.
            SourceBar {
                visible: MainController.isBrowseMode && SourceController.shownSourceId !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 4
                Layout.topMargin: 4
            }
            ListStatusBar {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 4
            }

            Item { Layout.preferredHeight: 10 }

            // 6. list area
            Loader {
                id: listArea
                objectName: "listArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: MainController.showChannels ? channelsList : categoriesList
                // The linter of Qt 6.4 takes Qt.callLater for a property of unknown kind.
                onLoaded: Qt.callLater(column.focusWantedList) // qmllint disable type
            }
            Component { id: channelsList; ChannelList {} }
            Component { id: categoriesList; CategoryList {} }
            // A group chosen from the keyboard: its channels take the keys once shown.
            property bool listFocusWanted: false
            Connections {
                target: listArea.item
                ignoreUnknownSignals: true
                function onLeftAtTop() { if (MainController.isBrowseMode) column.focusSearch(Qt.BacktabFocusReason) }
                function onChosenFromKeyboard() { column.listFocusWanted = true }
                function onListReady() { Qt.callLater(column.focusWantedList) } // qmllint disable type
            }
            function focusWantedList() {
                if (listFocusWanted && focusListArea(Qt.TabFocusReason, true))
                    listFocusWanted = false
            }

            // 7. footer
            Rectangle {
                objectName: "footer"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                color: Theme.secondaryHeader
                Rectangle { width: parent.width; height: 1; color: Theme.divider }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    spacing: 0
                    Column {
                        Layout.fillWidth: true
                        Label { text: "Telvanto"; font.pixelSize: Theme.productLineSize; elide: Text.ElideRight }
                        Label {
                            objectName: "makerLine"
                            text: qsTr("© %1 Kesmor").arg(column.year)
                            font.pixelSize: Theme.productLineSize
                            opacity: 0.8
                        }
                    }
                    FooterButton {
                        objectName: "noticeButton"
                        visible: column.noticePresentAtBuild
                        glyph: "notifications"
                        tip: qsTr("Message")
                        Accessible.description: RemoteController.hasUnreadMessage ? qsTr("Unread") : ""
                        onClicked: RemoteController.showMessageClicked()
                        Rectangle {
                            objectName: "noticeBadge"
                            width: 9; height: 9; radius: 4.5
                            color: Theme.error
                            x: RemoteController.hasUnreadMessage ? parent.width - 14 : parent.width
                            y: 8
                            visible: RemoteController.hasUnreadMessage
                            Behavior on x { NumberAnimation { duration: 150 } }
                        }
                    }
                    FooterButton {
                        objectName: "aboutButton"
                        glyph: "info"
                        tip: qsTr("About")
                        onClicked: (column.Window.window as Main).openAbout()
                    }
                    FooterButton {
                        objectName: "feedbackButton"
                        glyph: "chat_bubble_outline"
                        tip: qsTr("Feedback")
                        onClicked: (column.Window.window as Main).openFeedback()
                    }
                    Item { Layout.preferredWidth: 5 }
                }
            }
        }
    }
}
