import QtQuick
import QtQuick.Controls
import Telvanto

// Shown instead of the placeholder when this version is no longer valid.
Item {
    objectName: "videoPlugOutdate"
    Column {
        anchors.centerIn: parent
        spacing: 0
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "warning"
            size: 64
            color: Theme.warning
        }
        Item { width: 1; height: 30 }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Update Required")
            color: Theme.warning
            font.pixelSize: Theme.headlineSize
            font.weight: 700
        }
        Item { width: 1; height: 16 }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("This version is no longer supported.\nPlease update to the latest version.")
            font.pixelSize: Theme.noticeTextSize
        }
        Item { width: 1; height: 30 }
        Button {
            objectName: "downloadUpdate"
            focusPolicy: Qt.TabFocus
            Accessible.name: qsTr("Download Update")
            FocusRing { visible: parent.visualFocus }
            anchors.horizontalCenter: parent.horizontalCenter
            leftPadding: 24; rightPadding: 24; topPadding: 12; bottomPadding: 12
            background: Rectangle { color: Theme.warning; radius: 4 }
            contentItem: IconLabel { glyph: "file_download"; label: qsTr("Download Update"); color: Theme.onWarning }
            onClicked: RemoteController.downloadUpdate()
        }
    }
}
