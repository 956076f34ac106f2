import QtQuick
import QtQuick.Controls
import Telvanto

// The volume button: mute, restore or full volume on press; a slider slides
// out while the pointer is over it.
Row {
    id: volume
    objectName: "volumeButton"
    property var player
    property real shownVolume: player ? player.volume : 100
    property bool mutedByButton: false
    property real remembered: 0
    readonly property bool pointerOver: hover.hovered

    HoverHandler { id: hover }

    function press() {
        if (mutedByButton) {
            player.requestVolume(remembered)
            mutedByButton = false
        } else if (shownVolume !== 0) {
            remembered = shownVolume
            player.requestVolume(0)
            mutedByButton = true
        } else {
            remembered = 100
            player.requestVolume(100)
        }
    }

    ToolButton {
        objectName: "volumeIcon"
        contentItem: Item {
            implicitWidth: 28; implicitHeight: 28
            Repeater {
                model: ["volume_off", "volume_down", "volume_up"]
                Icon {
                    required property string modelData
                    required property int index
                    anchors.centerIn: parent
                    name: modelData
                    size: 22.4
                    color: "white"
                    readonly property int level: volume.shownVolume === 0 ? 0 : (volume.shownVolume < 50 ? 1 : 2)
                    opacity: level === index ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }
            }
        }
        onClicked: volume.press()
    }
    Item {
        clip: true
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        width: volume.pointerOver ? 52 : 0
        Behavior on width { NumberAnimation { duration: 150 } }
        Slider {
            objectName: "volumeSlider"
            width: 52
            anchors.verticalCenter: parent.verticalCenter
            from: 0; to: 100
            value: volume.shownVolume
            padding: 0
            onMoved: {
                volume.player.requestVolume(value)
                volume.mutedByButton = false
            }
        }
    }
}
