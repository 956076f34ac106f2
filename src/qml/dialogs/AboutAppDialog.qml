import QtQuick
import QtQuick.Controls
import Telvanto

// Product, version, developer and the three contact links.
Dialog {
    id: dialog
    objectName: "aboutDialog"
    modal: true
    focus: true // Tab and Escape act in the dialog
    Overlay.modal: ModalBarrier {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 20
    title: "Telvanto"
    // The column takes all the height the dialog's content can have, its
    // items at the top.
    topMargin: 24
    bottomMargin: 24
    height: Overlay.overlay ? Overlay.overlay.height - topMargin - bottomMargin : implicitHeight

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }

    header: Label {
        text: "Telvanto"
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Theme.dialogTitleSize
        padding: 20
        bottomPadding: 0
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        id: flick
        implicitWidth: Overlay.overlay ? Overlay.overlay.width / 3 : 400
        implicitHeight: column.implicitHeight
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: column
            objectName: "aboutColumn"
            width: parent.width
            height: Math.max(implicitHeight, flick.height)
            spacing: 0
            Rectangle {
                width: parent.width
                height: info.implicitHeight + 16
                color: "transparent"
                border.color: Theme.outline
                border.width: 1
                radius: 8
                Column {
                    id: info
                    anchors.centerIn: parent
                    spacing: 8
                    Label {
                        objectName: "aboutVersion"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Version: %1").arg(RemoteController.version)
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.aboutLineSize
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Developer: Kesmor")
                        font.pixelSize: Theme.aboutLineSize
                    }
                }
            }
            Item { width: 1; height: 16 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                RaisedButton {
                    objectName: "aboutWebsite"
                    text: qsTr("Website")
                    glyph: "language"
                    onClicked: RemoteController.showDevSite()
                }
                RaisedButton {
                    objectName: "aboutTelegram"
                    text: "Telegram"
                    glyph: "\uf2c6"
                    glyphFamily: "FontAwesome"
                    onClicked: RemoteController.openTelegram()
                }
                RaisedButton {
                    objectName: "aboutEmail"
                    text: qsTr("Email")
                    glyph: "email"
                    onClicked: RemoteController.sendEmail()
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        RaisedButton {
            objectName: "aboutClose"
            text: qsTr("Close")
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
