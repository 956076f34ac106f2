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
        function onRecordingToggleRequested() { VideoPlayerController.toggleRecording() }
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
}
