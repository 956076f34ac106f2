import QtQuick
import QtQuick.Controls
import Telvanto

// The position in a stream of known length, or in a live channel's buffer:
// a click or a drag seeks, and the time under the pointer shows above the
// bar. It takes no hover events (the video view underneath tracks the
// pointer for the bars, and hands its position here).
Item {
    id: bar
    objectName: "seekBar"
    property var timeshift
    property var player
    property var videoView
    readonly property double from: timeshift.rangeStart
    readonly property double to: timeshift.rangeEnd
    readonly property double span: Math.max(0.001, to - from)
    property bool dragging: false
    property double dragValue: 0
    readonly property double shownValue: dragging ? dragValue : player.position
    // Where the pointer is over the bar, -1 when it is not.
    readonly property real pointerX: {
        if (!videoView || !videoView.pointerInside)
            return -1
        const p = bar.mapFromItem(videoView, videoView.pointer.x, videoView.pointer.y)
        return p.x >= 0 && p.x <= width && p.y >= -8 && p.y <= height + 8 ? p.x : -1
    }
    implicitHeight: 32

    function valueAt(x) { return from + Math.max(0, Math.min(1, x / width)) * span }
    function xOf(v) { return Math.max(0, Math.min(1, (v - from) / span)) * width }

    Accessible.role: Accessible.Slider
    Accessible.name: qsTr("Position")
    Accessible.description: timeshift.previewText(shownValue)

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Theme.onPicture
        opacity: 0.35
    }
    Rectangle {
        objectName: "seekBarPlayed"
        anchors.verticalCenter: parent.verticalCenter
        width: bar.xOf(bar.shownValue)
        height: 4
        radius: 2
        color: Theme.accent
    }
    Rectangle {
        x: bar.xOf(bar.shownValue) - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: 12; height: 12; radius: 6
        color: Theme.onPicture
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: false
        acceptedButtons: Qt.LeftButton
        preventStealing: true
        onPressed: m => { bar.dragging = true; bar.dragValue = bar.valueAt(m.x) }
        onPositionChanged: m => { if (bar.dragging) bar.dragValue = bar.valueAt(m.x) }
        onReleased: m => {
            bar.dragValue = bar.valueAt(m.x)
            bar.timeshift.seekTo(bar.dragValue)
            bar.dragging = false
        }
        onCanceled: bar.dragging = false
    }

    // The time under the pointer (or being dragged to).
    Label {
        objectName: "seekPreview"
        readonly property real at: bar.dragging ? bar.xOf(bar.dragValue) : bar.pointerX
        visible: at >= 0
        text: bar.timeshift.previewText(bar.dragging ? bar.dragValue : bar.valueAt(bar.pointerX))
        textFormat: Text.PlainText
        color: Theme.onPicture
        x: Math.max(0, Math.min(bar.width - width, at - width / 2))
        anchors.bottom: track.top
        anchors.bottomMargin: 8
        background: Rectangle { color: Theme.noticeBackground; radius: 4 }
        leftPadding: 6; rightPadding: 6; topPadding: 2; bottomPadding: 2
    }
}
