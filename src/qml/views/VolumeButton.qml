import QtQuick
import QtQuick.Controls
import Telvanto

// The volume button: mute, restore or full volume on press; a slider slides
// out while the pointer is over it. Its memory (muted by the button, the
// volume to restore) is the controller's, so it outlives these bars.
// Neither part takes the keyboard focus from a click: the keys stay with
// the video. Tab reaches both; the slider shows while it has the focus.
Item {
    id: volume
    objectName: "volumeButton"
    property var player
    readonly property var control: VideoPlayerController.volume
    readonly property real shownVolume: player ? player.volume : 100
    property var videoView
    // Nothing in the bars takes hover events (see VideoControls), so the
    // pointer is followed by the video view underneath.
    readonly property bool pointerOver: {
        if (!videoView || !videoView.pointerInside)
            return false
        const p = mapFromItem(videoView, videoView.pointer.x, videoView.pointer.y)
        return p.x >= 0 && p.x < width && p.y >= 0 && p.y < height
    }

    implicitWidth: icon.width + sliderBox.width
    implicitHeight: icon.implicitHeight

    ToolButton {
        id: icon
        objectName: "volumeIcon"
        focusPolicy: Qt.TabFocus
        hoverEnabled: false
        Accessible.name: volume.control.mutedByButton || volume.shownVolume === 0 ? qsTr("Unmute") : qsTr("Mute")
        FocusRing { visible: icon.visualFocus }
        anchors.verticalCenter: parent.verticalCenter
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
                    color: Theme.onPicture
                    readonly property int level: volume.shownVolume === 0 ? 0 : (volume.shownVolume < 50 ? 1 : 2) // qmllint disable unqualified
                    opacity: level === index ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                }
            }
        }
        onClicked: volume.control.pressButton()
    }
    // Anchored beside the icon rather than placed by a Row: a Row places its
    // children only before the next frame, and until then the slider would
    // lie over the icon and take its clicks.
    Item {
        id: sliderBox
        anchors.left: icon.right
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        height: 40
        width: volume.pointerOver || slider.activeFocus ? 52 : 0
        Behavior on width { NumberAnimation { duration: 150 } }
        Slider {
            id: slider
            objectName: "volumeSlider"
            focusPolicy: Qt.TabFocus
            hoverEnabled: false
            Accessible.name: qsTr("Volume")
            FocusRing { visible: slider.visualFocus }
            width: 52
            anchors.verticalCenter: parent.verticalCenter
            from: 0; to: 100
            value: volume.shownVolume
            padding: 0
            onMoved: volume.control.slide(value)
        }
    }
}
