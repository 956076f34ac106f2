import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// A new name for a source of the user's.
Dialog {
    id: dialog
    objectName: "renameSourceDialog"
    property var details: ({})

    modal: true
    title: qsTr("Rename playlist")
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
    contentItem: TextField { // qmllint disable deferred-property-id
        id: nameField
        objectName: "renameField"
        text: dialog.details.name ?? ""
        focus: true
        onAccepted: dialog.accept()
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
            objectName: "renameSave"
            text: qsTr("Rename")
            flat: true
            Material.foreground: Theme.dark ? Theme.buttonText : undefined
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
    onAccepted: SourceController.renameSource(dialog.details.id, nameField.text)
}
