import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// Shown while the first playlist loads; no controls, no input.
Item {
    objectName: "splash"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }
        Column {
            Layout.alignment: Qt.AlignHCenter
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tv"
                size: 100
                color: Theme.icon
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Telvanto"
                font.pointSize: 72
                font.bold: true
            }
        }
        Item { Layout.fillHeight: true }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Item {
                width: 15
                height: 20
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    running: true
                }
            }
            Label {
                objectName: "splashText"
                text: "loading playlist..."
                color: "#2196F3"
                font.pointSize: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item { Layout.fillHeight: true }
    }
}
