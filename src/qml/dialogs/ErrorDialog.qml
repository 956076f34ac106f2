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
    title: qsTr("Error") // read out; the header below shows it
    focus: true // Tab and Escape act in the dialog
    Overlay.modal: ModalBarrier {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 20

    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }

    header: Label {
        text: dialog.title
        color: Theme.error
        font.bold: true
        font.pixelSize: Theme.dialogTitleSize
        padding: 20
        bottomPadding: 0
    }

    contentItem: Label {
        objectName: "errorMessage"
        // An alert, read out as the dialog appears (the label itself is
        // given its own role by the style).
        Item {
            anchors.fill: parent
            Accessible.role: Accessible.AlertMessage
            Accessible.name: qsTr("%1: %2").arg(dialog.title).arg(dialog.message)
        }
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
            text: qsTr("Close")
            flat: true
            // A text button: the theme's text colour in the dark theme, not the accent.
            Material.foreground: Theme.dark ? Theme.buttonText : undefined
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
    }
}
