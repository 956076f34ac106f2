import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Telvanto

// Adds a playlist (by address or file) or a provider account, or edits one
// (`details` from SourceController.sourceDetails). The controller checks the
// form; a refusal comes as an error dialog and this one stays open.
Dialog {
    id: dialog
    objectName: "sourceDialog"
    property var details: ({})
    readonly property bool editing: details.id !== undefined
    readonly property var kinds: ["m3u", "file", "xtream"]
    readonly property string kind: kinds[kindTabs.currentIndex]

    modal: true
    title: editing ? qsTr("Edit playlist") : qsTr("Add playlist")
    focus: true
    Overlay.modal: ModalBarrier {}
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    padding: 20
    width: 460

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

    contentItem: ColumnLayout { // qmllint disable deferred-property-id
        spacing: 8
        TabBar {
            id: kindTabs
            objectName: "sourceKind"
            Layout.fillWidth: true
            enabled: !dialog.editing
            currentIndex: dialog.editing ? Math.max(0, dialog.kinds.indexOf(dialog.details.kind)) : 0
            TabButton { objectName: "kindAddress"; text: qsTr("Address") }
            TabButton { objectName: "kindFile"; text: qsTr("File") }
            TabButton { objectName: "kindAccount"; text: qsTr("Account") }
        }
        TextField {
            id: nameField
            objectName: "sourceName"
            Layout.fillWidth: true
            placeholderText: qsTr("Name (optional)")
            text: dialog.details.name ?? ""
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: locationField
                objectName: "sourceLocation"
                Layout.fillWidth: true
                placeholderText: dialog.kind === "m3u" ? qsTr("Playlist address (http:// or https://)")
                               : dialog.kind === "file" ? qsTr("Playlist file")
                               : qsTr("Server address (http://host:port)")
                text: dialog.details.location ?? ""
            }
            Button {
                objectName: "chooseFile"
                visible: dialog.kind === "file"
                text: qsTr("Choose…")
                onClicked: fileChooser.open()
            }
        }
        TextField {
            id: userField
            objectName: "sourceUser"
            visible: dialog.kind === "xtream"
            Layout.fillWidth: true
            placeholderText: qsTr("User name")
            text: dialog.details.user ?? ""
        }
        TextField {
            id: passwordField
            objectName: "sourcePassword"
            visible: dialog.kind === "xtream"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            placeholderText: dialog.editing ? qsTr("Password (empty: unchanged)") : qsTr("Password")
        }
        TextField {
            id: agentField
            objectName: "sourceUserAgent"
            Layout.fillWidth: true
            placeholderText: qsTr("User agent (optional)")
            text: dialog.details.userAgent ?? ""
        }
        Label {
            objectName: "accountState"
            visible: dialog.kind === "xtream" && text !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: dialog.details.status === undefined ? ""
                : dialog.details.expiry ? qsTr("%1 Expires on %2.").arg(dialog.details.status).arg(dialog.details.expiry)
                : dialog.details.status
        }
        Label {
            objectName: "sessionOnlyNote"
            visible: dialog.kind === "xtream" && SourceController.passwordsSessionOnly
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Theme.warning
            text: qsTr("No secret store is available: the password is kept until Telvanto closes.")
        }
    }

    FileDialog {
        id: fileChooser
        title: qsTr("Choose a playlist")
        nameFilters: [qsTr("Playlists (*.m3u *.m3u8 *.m3u.gz *.m3u8.gz)"), qsTr("All files (*)")]
        onAccepted: locationField.text = String(selectedFile)
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: null
        Button {
            objectName: "sourceCancel"
            text: qsTr("Cancel")
            flat: true
            Material.foreground: Theme.dark ? Theme.buttonText : undefined
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        Button {
            objectName: "sourceSave"
            text: dialog.editing ? qsTr("Save") : qsTr("Add")
            flat: true
            Material.foreground: Theme.dark ? Theme.buttonText : undefined
            onClicked: dialog.submit()
        }
    }

    function submit() {
        const form = { kind: dialog.kind, name: nameField.text, location: locationField.text,
                       user: userField.text, password: passwordField.text, userAgent: agentField.text }
        passwordField.text = ""
        const done = dialog.editing ? SourceController.editSource(dialog.details.id, form)
                                    : SourceController.addSource(form) !== ""
        if (done)
            dialog.close()
    }
}
