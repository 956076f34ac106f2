import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// The video area: the channel's name, the main area and the history strip.
Item {
    id: area
    objectName: "videoArea"
    readonly property var controller: VideoPlayerController

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "videoTitle"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            text: area.controller.currentName
            textFormat: Text.PlainText
            font.weight: 700
            elide: Text.ElideRight
        }

        Loader {
            objectName: "mainArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: area.controller.currentName !== "" ? videoView
                           : (MainController.isVersionValid ? plug : outdated)
        }

        Item { Layout.preferredHeight: 8 }
        HistoryCarouselWidget {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
        }
        Item { Layout.preferredHeight: 8 }
    }

    Component { id: plug; VideoPlugWidget {} }
    Component { id: outdated; VideoPlugOutdateWidget {} }
    Component { id: videoView; VideoView { holdsWakeLock: true } }
}
