import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Telvanto

// The picture with its controls layer, buffering indicator, subtitles and
// the channel-unavailable notice. The window's copy holds the display wake
// lock while playing; the fullscreen page shows a second copy.
// Not a focus scope: focusing the view gives the keys to the picture, never
// to the bar's button that had them last.
Item {
    id: view
    objectName: fullscreenCopy ? "fullscreenVideoView" : "videoView"
    property bool holdsWakeLock: false
    property bool fullscreenCopy: false
    readonly property var controller: VideoPlayerController
    readonly property var player: VideoPlayerController.player
    readonly property var appWindow: Window.window

    property bool controlsShown: false
    property bool controlsBuilt: false
    // Where the pointer is over the view (the bars take no hover events).
    readonly property bool pointerInside: mouse.containsMouse
    readonly property point pointer: Qt.point(mouse.mouseX, mouse.mouseY)

    focus: true
    Component.onCompleted: forceActiveFocus()
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Video")
    Accessible.description: view.controller.currentName
    Accessible.focusable: true

    // The focus came to the picture from the keyboard (F6, Escape): shown by
    // a ring until the mouse or a chosen channel takes over.
    property bool keyboardFocused: false
    function takeKeyboardFocus(reason) {
        keyboardFocused = true
        forceActiveFocus(reason)
    }
    // Tab leads through the bars' buttons: they are built and stay shown
    // while one of them has the focus.
    function showControlsForKeyboard() {
        showControls()
    }
    function focusInControls() {
        for (let i = view.Window.activeFocusItem; i; i = i.parent)
            if (i === controlsLoader.item)
                return true
        return false
    }

    // Keys, wheel, drag, double click, wake lock and the pause when hidden
    // are the rules of VideoInput; this view forwards its events there.
    VideoInput {
        id: input
        controller: view.controller
        wakeLock: WakeLock
        holdsWakeLock: view.holdsWakeLock
        onFullscreenToggleRequested: view.appWindow.toggleFullscreen()
        onFullscreenLeaveRequested: view.appWindow.leaveFullscreen()
    }
    // Back from fullscreen, the keys act on the window's picture at once.
    Connections {
        target: view.fullscreenCopy ? null : view.appWindow
        function onFullscreenChanged() { if (!view.appWindow.fullscreen) Qt.callLater(view.forceActiveFocus) }
    }
    // A channel picked while typing in the search box: the keys go to the
    // picture, as after any other click.
    Connections {
        target: view.fullscreenCopy ? null : view.controller
        function onChannelChosen() {
            view.keyboardFocused = false
            if (!view.appWindow.fullscreen) view.forceActiveFocus()
        }
    }

    function showControls() {
        controlsBuilt = true
        controlsShown = true
        hideTimer.restart()
    }
    function hideControls() {
        if (focusInControls()) { // hidden, a focused button would be lost
            hideTimer.restart()
            return
        }
        controlsShown = false
        hideTimer.stop()
    }
    Timer { id: hideTimer; interval: 3000; onTriggered: view.hideControls() }

    // --- picture ---
    Rectangle { anchors.fill: parent; color: Theme.pictureBackground }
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
            input.moved(m.y, m.buttons)
        }
        onPressed: m => {
            input.pressed(m.y)
            view.keyboardFocused = false
            view.forceActiveFocus()
        }
        onClicked: input.clicked()
        onWheel: w => input.wheel(w.angleDelta.y)
    }

    // --- right click: audio and subtitle tracks ---
    TrackMenu { anchors.fill: parent }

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
        color: Theme.onPicture
        font.weight: 400
        lineHeight: 1.4
        font.pixelSize: Math.max(1, 32 * Math.sqrt(Math.max(0, Math.min(1, view.width * view.height / 2073600))))
        background: Rectangle { color: Theme.subtitleBackground }
    }

    // --- buffering ---
    BusyIndicator {
        id: bufferingIndicator
        objectName: "bufferingIndicator"
        anchors.centerIn: parent
        width: 56; height: 56
        running: opacity > 0
        opacity: view.player.buffering ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        enabled: false
        hoverEnabled: false // takes no pointer input: the view underneath shows the bars
        // The style's ring fades in again over 250 ms once running, which
        // left it grey for most of a short buffering: this one has only the
        // view's 150 ms fade, in white. The ring hides itself, and stops the
        // animation that redraws the whole window at every frame, only when
        // its own opacity reaches zero: "running: false" alone left it
        // spinning unseen after the first buffering.
        contentItem: BusyIndicatorImpl {
            color: Theme.onPicture
            running: bufferingIndicator.running
            opacity: bufferingIndicator.running ? 1 : 0
        }
    }

    // --- controls layer ---
    Loader {
        id: controlsLoader
        anchors.fill: parent
        active: view.controlsBuilt
        sourceComponent: VideoControls {
            videoView: view // qmllint disable unqualified
            opacity: view.controlsShown ? 1 : 0 // qmllint disable unqualified
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                    onRunningChanged: if (!running && !view.controlsShown) view.controlsBuilt = false // qmllint disable unqualified
                }
            }
        }
    }

    // --- recording: shown whether the bars are or not ---
    Row {
        objectName: "recordingIndicator"
        visible: view.controller.recorder.recording
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: qsTr("Recording %1").arg(recordingTime.text)
        Rectangle { width: 12; height: 12; radius: 6; color: Theme.error; anchors.verticalCenter: parent.verticalCenter }
        Label {
            id: recordingTime
            objectName: "recordingTime"
            text: view.controller.recorder.elapsedText
            color: Theme.onPicture
            font.bold: true
        }
    }
    Label {
        objectName: "recordingMessage"
        visible: text !== ""
        text: view.controller.recorder.message
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        color: Theme.onPicture
        background: Rectangle { color: Theme.noticeBackground; radius: 4 }
        padding: 6
    }

    // --- channel unavailable ---
    Rectangle {
        objectName: "unavailableNotice"
        visible: view.controller.isUnavailable
        // An alert: a screen reader reads it out as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: qsTr("%1: %2").arg(view.controller.currentName).arg(unavailableText.text)
        anchors.centerIn: parent
        width: notice.implicitWidth + 40
        height: notice.implicitHeight + 40
        radius: 12
        color: Theme.noticeBackground
        border.color: Theme.error
        border.width: 1
        Column {
            id: notice
            anchors.centerIn: parent
            Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 48; color: Theme.error }
            Item { width: 1; height: 16 }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "unavailableName"
                text: view.controller.currentName
                textFormat: Text.PlainText
                color: Theme.onPicture; font.pixelSize: Theme.headlineSize; font.bold: true
            }
            Item { width: 1; height: 8 }
            Label {
                id: unavailableText
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTr("Channel is temporarily unavailable")
                color: Theme.error; font.pixelSize: Theme.noticeTextSize
            }
        }
    }

    FocusRing {
        visible: view.activeFocus && view.keyboardFocused && view.Window.activeFocusItem === view
        inset: 2
        radius: 0
    }

    // --- keys ---
    Keys.onPressed: e => { e.accepted = input.keyPressed(e.key, e.modifiers) }
}
