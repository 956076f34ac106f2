import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// The feedback overlay over the whole application: a message, an optional
// e-mail address, "Send" and "Cancel". What was typed stays until it is sent.
Popup {
    id: overlay
    modal: true
    closePolicy: Popup.CloseOnEscape
    parent: Overlay.overlay
    x: 0; y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    background: Rectangle { color: Theme.overlayBarrier }
    onAboutToShow: FeedbackService.reset()
    onOpened: message.forceActiveFocus()

    contentItem: Item { // qmllint disable deferred-property-id
        Rectangle {
            anchors.centerIn: parent
            width: 460
            height: form.implicitHeight + 40
            radius: 8
            color: Theme.dialogBackground
            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                Label { text: qsTr("Send feedback"); font.pixelSize: 20; font.bold: true }
                TextArea {
                    id: message
                    objectName: "feedbackMessage"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 120
                    placeholderText: qsTr("What would you like to tell us?")
                    Accessible.name: placeholderText
                    wrapMode: TextEdit.Wrap
                    enabled: FeedbackService.state !== FeedbackService.Sending
                }
                TextField {
                    id: email
                    objectName: "feedbackEmail"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Your e-mail (optional)")
                    Accessible.name: placeholderText
                    enabled: FeedbackService.state !== FeedbackService.Sending
                }
                Label {
                    objectName: "feedbackStatus"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    visible: text !== ""
                    color: FeedbackService.state === FeedbackService.Failed ? Theme.error : Theme.strongText
                    text: FeedbackService.state === FeedbackService.Sending ? qsTr("Sending...")
                        : FeedbackService.state === FeedbackService.Sent ? qsTr("Thank you for your feedback!")
                        : FeedbackService.state === FeedbackService.Failed ? FeedbackService.errorText : ""
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    BusyIndicator { running: FeedbackService.state === FeedbackService.Sending; visible: running; implicitWidth: 28; implicitHeight: 28 }
                    Button {
                        objectName: "feedbackCancel"
                        text: FeedbackService.state === FeedbackService.Sent ? qsTr("Close") : qsTr("Cancel")
                        flat: true
                        onClicked: overlay.close()
                    }
                    Button {
                        objectName: "feedbackSend"
                        text: qsTr("Send")
                        highlighted: true
                        visible: FeedbackService.state !== FeedbackService.Sent
                        enabled: FeedbackService.state !== FeedbackService.Sending
                        onClicked: FeedbackService.send(message.text, email.text)
                    }
                }
                Connections {
                    target: FeedbackService
                    function onStateChanged() {
                        if (FeedbackService.state === FeedbackService.Sent) { message.text = ""; email.text = "" }
                    }
                }
            }
        }
    }
}
