import QtQuick
import Telvanto

// The one page after the splash: the sidebar and the video area.
Item {
    id: page
    objectName: "homePage"
    // The notice lookups start once the page is shown.
    Component.onCompleted: HomeController.pageShown()

    SidebarWidget {
        id: sidebar
        width: 300
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
    }

    VideoPlayerWidget {
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
    }
}
