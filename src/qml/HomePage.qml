import QtQuick
import Telvanto

// The one page after the splash: the sidebar and the video area.
Item {
    id: page
    objectName: "homePage"
    // The notice lookups start once the page is shown.
    Component.onCompleted: {
        HomeController.pageShown()
        KeyboardNavigation.watch(sidebar, videoArea)
    }

    // The window's keys (KeyboardNavigation) move the focus between the panes.
    Connections {
        target: KeyboardNavigation
        function onSearchRequested() { sidebar.focusSearch(Qt.ShortcutFocusReason) }
        function onSidebarRequested() { sidebar.focusPane(Qt.ShortcutFocusReason) }
        function onVideoRequested() { videoArea.focusPane(Qt.ShortcutFocusReason) }
        function onAboutToTab(pane) { if (pane === videoArea) videoArea.prepareTab() }
        function onGuideRequested() { GuideGrid.toggle() }
        function onRecordingToggleRequested() { VideoPlayerController.toggleRecording() }
    }
    // The picture behind the open grid does not take its keys (a picture
    // takes the focus as it is made, when the grid plays a channel).
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: Qt.callLater(page.keepKeysInGuide) // qmllint disable type
    function keepKeysInGuide() {
        if (!GuideGrid.isOpen || !guideArea.item)
            return
        for (let item = Window.activeFocusItem; item; item = item.parent)
            if (item === videoArea) {
                guideArea.item.forceActiveFocus()
                return
            }
    }
    Connections {
        target: GuideGrid
        function onIsOpenChanged() {
            if (!GuideGrid.isOpen)
                videoArea.focusPane(Qt.OtherFocusReason)
        }
    }

    Sidebar {
        id: sidebar
        width: 300
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
    }

    PlayerPane {
        id: videoArea
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }

    // The guide grid takes the main area while it is open.
    Loader {
        id: guideArea
        objectName: "guideArea"
        anchors.fill: videoArea
        active: GuideGrid.isOpen
        z: 1
        sourceComponent: GuideView {}
    }
    // Beside the list: opens and closes the grid (also the key G).
    RaisedButton {
        objectName: "guideButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        z: 2
        focusPolicy: Qt.TabFocus
        glyph: "\ue889" // view_list
        text: GuideGrid.isOpen ? qsTr("Close guide") : qsTr("Guide")
        font.capitalization: Font.MixedCase
        onClicked: GuideGrid.toggle()
    }
}
