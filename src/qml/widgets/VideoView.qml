import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// The picture with its controls layer, buffering indicator, subtitles and
// the channel-unavailable notice. The window's copy holds the display wake
// lock while playing; the fullscreen page shows a second copy.
FocusScope {
    id: view
    objectName: fullscreenCopy ? "fullscreenVideoView" : "videoView"
    property bool holdsWakeLock: false
    property bool fullscreenCopy: false
    readonly property var controller: VideoPlayerController
    readonly property var player: VideoPlayerController.player
    readonly property var appWindow: Window.window

    property bool controlsShown: false
    property bool controlsBuilt: false
    property double lastClick: Date.now()
    property real lastDragY: -1

    focus: true
    Component.onCompleted: forceActiveFocus()

    // --- wake lock and life cycle ---
    property bool lockHeld: false
    function syncWakeLock() {
        const want = holdsWakeLock && player.playing
        if (want && !lockHeld) { WakeLock.acquire(); lockHeld = true }
        else if (!want && lockHeld) { WakeLock.release(); lockHeld = false }
    }
    Connections { target: view.player; function onPlayingChanged() { view.syncWakeLock() } }
    Component.onDestruction: if (lockHeld) WakeLock.release()
    Connections {
        target: Qt.application
        enabled: view.holdsWakeLock
        function onStateChanged() {
            if ((Qt.application.state === Qt.ApplicationHidden || Qt.application.state === Qt.ApplicationSuspended)
                    && view.player.playing)
                view.player.requestPause()
        }
    }

    // --- volume helpers ---
    function changeVolume(delta) {
        view.player.requestVolume(Math.max(0, Math.min(100, view.player.volume + delta)))
    }

    function showControls() {
        controlsBuilt = true
        controlsShown = true
        hideTimer.restart()
    }
    function hideControls() {
        controlsShown = false
        hideTimer.stop()
    }
    Timer { id: hideTimer; interval: 3000; onTriggered: view.hideControls() }

    // --- picture ---
    Rectangle { anchors.fill: parent; color: "black" }
    VideoItem {
        id: picture
        objectName: "videoPicture"
        anchors.fill: parent
        surface: view.controller.videoController
        pictureVisible: view.player.displayWidth >= 1 && view.player.displayHeight >= 1
    }

    // --- mouse: pointer movement, clicks, scroll, drag ---
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onEntered: view.showControls()
        onExited: view.hideControls()
        onPositionChanged: m => {
            view.showControls()
            if (pressed) {
                const dy = m.y - view.lastDragY
                if (dy > 0) view.changeVolume(-5)
                else if (dy < 0) view.changeVolume(5)
                view.lastDragY = m.y
            }
        }
        onPressed: m => { view.lastDragY = m.y; view.forceActiveFocus() }
        onClicked: {
            const now = Date.now()
            if (now - view.lastClick < 400)
                view.appWindow.toggleFullscreen()
            view.lastClick = now
        }
        onWheel: w => {
            if (w.angleDelta.y < 0) view.changeVolume(-5)
            else if (w.angleDelta.y > 0) view.changeVolume(5)
        }
    }

    // --- subtitles ---
    Label {
        id: subtitles
        objectName: "subtitles"
        readonly property var lines: view.player.subtitle.map(s => s.trim()).filter(s => s !== "")
        visible: lines.length > 0
        text: lines.join("\n")
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        y: parent.height - height - 24 - (view.controlsShown ? 56 : 0)
        Behavior on y { NumberAnimation { duration: 100 } }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "white"
        font.weight: 400
        lineHeight: 1.4
        font.pixelSize: Math.max(1, 32 * Math.sqrt(Math.max(0, Math.min(1, view.width * view.height / 2073600))))
        background: Rectangle { color: "#AA000000" }
    }

    // --- buffering ---
    BusyIndicator {
        objectName: "bufferingIndicator"
        anchors.centerIn: parent
        width: 56; height: 56
        running: opacity > 0
        opacity: view.player.buffering ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Material.accent: "white"
        enabled: false
        hoverEnabled: false // takes no pointer input: the view underneath shows the bars
    }

    // --- controls layer ---
    Loader {
        id: controlsLoader
        anchors.fill: parent
        active: view.controlsBuilt
        sourceComponent: VideoControls {
            videoView: view
            opacity: view.controlsShown ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                    onRunningChanged: if (!running && !view.controlsShown) view.controlsBuilt = false
                }
            }
        }
    }

    // --- channel unavailable ---
    Rectangle {
        objectName: "unavailableNotice"
        visible: view.controller.isUnavailable
        anchors.centerIn: parent
        width: notice.implicitWidth + 40
        height: notice.implicitHeight + 40
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.7)
        border.color: "red"
        border.width: 1
        Column {
            id: notice
            anchors.centerIn: parent
            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 48; color: "red" }
            Item { width: 1; height: 16 }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "unavailableName"
                text: view.controller.currentName
                textFormat: Text.PlainText
                color: "white"; font.pixelSize: 24; font.bold: true
            }
            Item { width: 1; height: 8 }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Channel is temporarily unavailable"
                color: "red"; font.pixelSize: 16
            }
        }
    }

    // --- keys ---
    Keys.onPressed: e => {
        const p = view.player
        switch (e.key) {
        case Qt.Key_MediaPlay: p.requestPlay(); break
        case Qt.Key_MediaPause: p.requestPause(); break
        case Qt.Key_MediaTogglePlayPause:
        case Qt.Key_Space: p.requestPlayOrPause(); break
        case Qt.Key_J: p.requestSeek(p.position - 10); break
        case Qt.Key_I: p.requestSeek(p.position + 10); break
        case Qt.Key_Left: p.requestSeek(p.position - 2); break
        case Qt.Key_Right: p.requestSeek(p.position + 2); break
        case Qt.Key_Up: view.changeVolume(5); break
        case Qt.Key_Down: view.changeVolume(-5); break
        case Qt.Key_F: view.appWindow.toggleFullscreen(); break
        case Qt.Key_Escape: view.appWindow.leaveFullscreen(); break
        default: return
        }
        e.accepted = true
    }
}
