import QtQuick
import QtQuick.Controls
import Telvanto

// Shown before the first channel is chosen.
Item {
    objectName: "videoPlug"
    Column {
        anchors.centerIn: parent
        spacing: 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "play_circle_outline"
            size: 48
            color: Theme.accent
        }
        Item { width: 1; height: 30 }
        Label {
            text: qsTr("Select a channel to start watching")
            font.pixelSize: Theme.headlineSize
        }
    }
}
