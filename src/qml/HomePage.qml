import QtQuick
import Telvanto

// The one page after the splash: the sidebar and the video area.
Item {
    id: page
    objectName: "homePage"
    // Created with the page; one frame later it starts the notice lookups.
    readonly property var homeController: HomeController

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
