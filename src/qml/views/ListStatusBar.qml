import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// Under the browsing controls: the progress of a long download of the list
// shown, with its Cancel, or else the quiet mark of a list kept from its
// copy while the server could not be reached. Both come from the controller.
ColumnLayout {
    id: bar
    spacing: 2
    readonly property ListStatus status: MainController.listStatus
    visible: status.downloadShown || status.offlineNote !== ""

    RowLayout {
        objectName: "listDownload"
        visible: bar.status.downloadShown
        Layout.fillWidth: true
        spacing: 6
        ProgressBar {
            objectName: "listDownloadProgress"
            Layout.fillWidth: true
            indeterminate: bar.status.progress < 0
            value: Math.max(0, bar.status.progress)
            Accessible.name: qsTr("Downloading the list")
        }
        ToolButton {
            id: cancelButton
            objectName: "listDownloadCancel"
            focusPolicy: Qt.TabFocus
            text: qsTr("Cancel")
            FocusRing { visible: cancelButton.visualFocus }
            onClicked: bar.status.cancel()
        }
    }
    Label {
        objectName: "offlineMark"
        visible: !bar.status.downloadShown && bar.status.offlineNote !== ""
        Layout.fillWidth: true
        Layout.leftMargin: 8
        text: bar.status.offlineNote
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.channelGroupSize
        opacity: 0.7
    }
}
