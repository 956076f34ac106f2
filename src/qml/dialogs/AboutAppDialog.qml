import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// Product, version, developer and the three contact links.
Dialog {
    id: dialog
    objectName: "aboutDialog"
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 20
    title: "Telvanto"

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }

    header: Label {
        text: "Telvanto"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 22
        padding: 20
        bottomPadding: 0
    }

    contentItem: Flickable {
        implicitWidth: Overlay.overlay ? Overlay.overlay.width / 3 : 400
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            width: parent.width
            spacing: 0
            Rectangle {
                width: parent.width
                height: info.implicitHeight + 16
                color: "transparent"
                border.color: "grey"
                border.width: 1
                radius: 8
                Column {
                    id: info
                    anchors.centerIn: parent
                    spacing: 8
                    Label {
                        objectName: "aboutVersion"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Version: " + MainController.version
                        textFormat: Text.PlainText
                        font.pointSize: 14
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Developer: Kesmor"
                        font.pointSize: 14
                    }
                }
            }
            Item { width: 1; height: 16 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Button {
                    objectName: "aboutWebsite"
                    text: "Website"
                    icon.source: ""
                    contentItem: IconLabel { glyph: "language"; label: "Website" }
                    onClicked: MainController.showDevSite()
                }
                Button {
                    objectName: "aboutTelegram"
                    contentItem: IconLabel { glyph: "\uf2c6"; fontFamily: "FontAwesome"; label: "Telegram" }
                    onClicked: MainController.openTelegram()
                }
                Button {
                    objectName: "aboutEmail"
                    contentItem: IconLabel { glyph: "email"; label: "Email" }
                    onClicked: MainController.sendEmail()
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        Button {
            objectName: "aboutClose"
            text: "Close"
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
