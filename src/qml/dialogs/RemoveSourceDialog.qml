import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// Asks before a source of the user's is removed; favourites and history stay.
Dialog {
    id: dialog
    objectName: "removeSourceDialog"
    property var details: ({})

    modal: true
    title: qsTr("Remove playlist")
    focus: true
    Overlay.modal: ModalBarrier {}
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    padding: 20
    width: 400
    background: Rectangle {
        color: Theme.dialogBackground
        radius: 8
    }
    header: Label {
        text: dialog.title
        font.bold: true
        font.pixelSize: Theme.dialogTitleSize
        padding: 20
        bottomPadding: 0
    }
    contentItem: Label {
        text: qsTr("Remove “%1”? Its channels in your favourites and history stay there.").arg(dialog.details.name ?? "")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: null
        Button {
            text: qsTr("Cancel")
            flat: true
            Material.foreground: Theme.dark ? Theme.buttonText : undefined
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        Button {
            objectName: "removeConfirm"
            text: qsTr("Remove")
            flat: true
            Material.foreground: Theme.error
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
    onAccepted: SourceController.removeSource(dialog.details.id)
}
