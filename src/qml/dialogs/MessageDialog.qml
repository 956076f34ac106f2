import QtQuick
import QtQuick.Controls
import Telvanto

// One notice: title, picture, text, the link button (only with a label) and "Cancel".
Dialog {
    id: dialog
    objectName: "messageDialog"
    property var model: ({})
    property bool dismissible: false

    modal: true
    focus: true // Tab and Escape act in the dialog
    Overlay.modal: ModalBarrier {}
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: Overlay.overlay ? Overlay.overlay.width / 2 + leftPadding + rightPadding : 640
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 40 : implicitHeight)
    padding: 20

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        id: flick
        objectName: "messageScroll"
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        implicitHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width
            spacing: 0

            Label {
                objectName: "messageTitle"
                width: parent.width
                text: dialog.model.title || ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.dialogTitleSize
                wrapMode: Text.Wrap
                height: Math.max(implicitHeight, 28)
                bottomPadding: 12
            }
            Item {
                objectName: "messagePictureBox"
                visible: (dialog.model.imgUrl || "") !== ""
                width: 150
                height: visible ? Math.max(picture.paintedHeight, picture.status === Image.Ready ? 0 : 100) : 0
                Image {
                    id: picture
                    objectName: "messagePicture"
                    width: 150
                    // Through the logo loader: web addresses only, its size and time limits,
                    // decoded at no more than twice the width shown.
                    source: (dialog.model.imgUrl || "") === "" ? "" : LogoThumbnails.source(dialog.model.imgUrl, 0, 0, false)
                    sourceSize.width: 300
                    sourceSize.height: 300
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: picture.status === Image.Loading
                }
                Icon {
                    anchors.centerIn: parent
                    name: "broken_image"
                    size: 48
                    visible: picture.status === Image.Error
                }
            }
            Item { width: 1; height: 8 }
            Label {
                objectName: "messageText"
                width: parent.width
                text: dialog.model.msg || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignHCenter
        spacing: 15
        padding: 15
        background: null
        RaisedButton {
            id: linkButton
            objectName: "messageLinkButton"
            visible: (dialog.model.btnText || "") !== ""
            text: dialog.model.btnText || ""
            DialogButtonBox.buttonRole: Dialog.ActionRole
            onClicked: {
                const link = dialog.model.btnUrl || ""
                if (link !== "")
                    RemoteController.openLink(link)
            }
        }
        RaisedButton {
            objectName: "messageCancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
