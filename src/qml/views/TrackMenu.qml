import QtQuick
import QtQuick.Controls
import Telvanto

// A right click on the video: the stream's audio tracks (when it has
// several) and subtitle tracks (when it has any, with "Off"), the current
// ones checked. A choice applies at once and stays with the channel.
Item {
    id: root
    objectName: "trackMenuArea"
    property var entries: []

    // Opens at a point of this item; false when there is nothing to choose.
    function openAt(x, y) {
        entries = ChannelMemory.trackMenu()
        if (entries.length === 0)
            return false
        menu.popup(root, x, y)
        return true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint, button) => root.openAt(eventPoint.position.x, eventPoint.position.y)
    }

    Menu {
        id: menu
        objectName: "trackMenu"
        width: 280
        Instantiator {
            model: root.entries
            delegate: MenuItem {
                id: item
                required property var modelData
                objectName: modelData.kind === "header" ? "trackMenuHeader" : "trackMenuItem"
                text: modelData.label
                font.capitalization: Font.MixedCase
                font.bold: modelData.kind === "header"
                enabled: modelData.kind !== "header"
                checkable: modelData.kind !== "header"
                checked: modelData.checked
                // Track titles come from the stream: plain text only.
                contentItem: Label {
                    leftPadding: item.checkable && item.indicator ? item.indicator.width + item.spacing : 0
                    text: item.text
                    textFormat: Text.PlainText
                    font: item.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    opacity: item.enabled ? 1 : 0.6
                }
                onTriggered: ChannelMemory.chooseTrack(modelData.kind, modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
