import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Telvanto

// The program's one error dialog: "Error", the message, "Close".
Dialog {
    id: dialog
    objectName: "errorDialog"
    property string message
    property real boxWidth: 400

    modal: true
    Overlay.modal: ModalBarrier {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 20

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }

    header: Label {
        text: "Error"
        color: "red"
        font.bold: true
        font.pixelSize: Theme.dialogTitleSize
        padding: 20
        bottomPadding: 0
    }

    contentItem: Label {
        objectName: "errorMessage"
        text: dialog.message
        textFormat: Text.PlainText
        width: dialog.boxWidth
        wrapMode: Text.Wrap
        Layout.preferredWidth: dialog.boxWidth
    }
    implicitWidth: boxWidth + leftPadding + rightPadding

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: null
        Button {
            objectName: "errorClose"
            text: "Close"
            flat: true
            // A text button: the theme's text colour in the dark theme, not the accent.
            Material.foreground: Theme.dark ? "white" : undefined
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
