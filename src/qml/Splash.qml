import QtQuick
import QtQuick.Controls
import Telvanto

// Shown while the first playlist loads; no controls, no input. The two
// groups are spread with equal space around each: a quarter of the free
// height above the first and below the second, half between them.
Item {
    id: splash
    objectName: "splash"
    readonly property real free: Math.max(0, height - title.height - loading.height)

    Column {
        id: title
        objectName: "splashTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: splash.free / 4
        Icon {
            objectName: "splashIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "tv"
            size: 100
            height: 100
            color: Theme.icon
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Telvanto"
            font.pixelSize: Theme.splashTitleSize
            font.bold: true
        }
    }
    Row {
        id: loading
        objectName: "splashLoading"
        anchors.horizontalCenter: parent.horizontalCenter
        y: title.y + title.height + splash.free / 2
        spacing: 10
        Item {
            width: 15
            height: Theme.indicatorRadius * 2
            anchors.verticalCenter: parent.verticalCenter
            Spinner { objectName: "splashIndicator"; anchors.centerIn: parent }
        }
        Label {
            objectName: "splashText"
            text: qsTr("loading playlist...")
            color: Theme.accent
            font.pixelSize: Theme.splashTextSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
