import QtQuick
import QtQuick.Controls
import Telvanto

// The bars over the picture: the favourite heart at the top right; play or
// pause, volume and fullscreen at the bottom. No control here takes the
// keyboard focus from a click: after a click the keys still act on the
// video; Tab reaches them. Nor do they
// take hover events: the video view underneath would take the pointer for
// gone and hide the bars while the pointer rests on a button.
Item {
    id: controls
    objectName: "videoControls"
    property var videoView
    readonly property var player: VideoPlayerController.player
    readonly property var timeshift: VideoPlayerController.timeshift
    readonly property var recorder: VideoPlayerController.recorder

    // Shades behind the bars.
    Rectangle {
        width: parent.width
        height: parent.height / 5
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.pictureShade }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        width: parent.width
        height: parent.height / 2
        anchors.bottom: parent.bottom
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.pictureShade }
        }
    }

    Item {
        id: topBar
        width: parent.width
        height: 56
        ToolButton {
            id: favoriteButton
            objectName: "favoriteButton"
            focusPolicy: Qt.TabFocus
            hoverEnabled: false
            // A toggle for a screen reader: checked while the channel is a favourite.
            checkable: true
            checked: VideoPlayerController.isFavorite
            Accessible.name: qsTr("Favourite")
            FocusRing { visible: favoriteButton.visualFocus }
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon {
                name: VideoPlayerController.isFavorite ? "favorite" : "favorite_border"
                size: 28
                color: Theme.onPicture
            }
            function flip() {
                VideoPlayerController.toggleFavorite()
                checked = Qt.binding(() => VideoPlayerController.isFavorite) // a click sets it by itself
            }
            onClicked: flip()
            Accessible.onToggleAction: flip()
            Accessible.onPressAction: flip()
        }
    }

    Item {
        id: bottomBar
        width: parent.width
        height: 56
        anchors.bottom: parent.bottom
        Row {
            id: leftButtons
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ToolButton {
                id: playPauseButton
                objectName: "playPauseButton"
                focusPolicy: Qt.TabFocus
                hoverEnabled: false
                Accessible.name: controls.player.playing ? qsTr("Pause") : qsTr("Play")
                FocusRing { visible: playPauseButton.visualFocus }
                contentItem: Item {
                    implicitWidth: 28; implicitHeight: 28
                    Icon { anchors.centerIn: parent; name: "pause"; size: 28; color: Theme.onPicture
                           opacity: controls.player.playing ? 1 : 0; scale: opacity
                           Behavior on opacity { NumberAnimation { duration: 150 } } }
                    Icon { anchors.centerIn: parent; name: "play_arrow"; size: 28; color: Theme.onPicture
                           opacity: controls.player.playing ? 0 : 1; scale: opacity
                           Behavior on opacity { NumberAnimation { duration: 150 } } }
                }
                onClicked: controls.player.requestPlayOrPause()
            }
            VolumeButton { player: controls.player; videoView: controls.videoView }
            ToolButton {
                id: recordButton
                objectName: "recordButton"
                focusPolicy: Qt.TabFocus
                hoverEnabled: false
                checkable: true
                checked: controls.recorder.recording
                Accessible.name: controls.recorder.recording ? qsTr("Stop recording") : qsTr("Record")
                FocusRing { visible: recordButton.visualFocus }
                contentItem: Icon {
                    name: controls.recorder.recording ? "stop_circle" : "fiber_manual_record"
                    size: 28
                    color: controls.recorder.recording ? Theme.error : Theme.onPicture
                }
                function toggle() {
                    VideoPlayerController.toggleRecording()
                    checked = Qt.binding(() => controls.recorder.recording) // a click sets it by itself
                }
                onClicked: toggle()
                Accessible.onToggleAction: toggle()
                Accessible.onPressAction: toggle()
            }
            // A stream of known length: where it is and how long it is.
            Label {
                objectName: "timeText"
                visible: controls.timeshift.seekBarShown && !controls.timeshift.live
                anchors.verticalCenter: parent.verticalCenter
                text: controls.timeshift.timeText(controls.player.position) + " / "
                      + controls.timeshift.timeText(controls.timeshift.rangeEnd)
                color: Theme.onPicture
            }
            // Behind live: how far, and the way back.
            Label {
                objectName: "behindLiveText"
                visible: controls.timeshift.behindLive
                anchors.verticalCenter: parent.verticalCenter
                text: controls.timeshift.behindText
                color: Theme.onPicture
            }
            ToolButton {
                id: liveButton
                objectName: "liveButton"
                visible: controls.timeshift.behindLive
                focusPolicy: Qt.TabFocus
                hoverEnabled: false
                text: qsTr("Live")
                font.capitalization: Font.MixedCase
                Accessible.name: qsTr("Back to live")
                FocusRing { visible: liveButton.visualFocus }
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Label {
                    text: liveButton.text
                    color: Theme.onPicture
                    font.bold: true
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: controls.timeshift.goLive()
            }
        }
        SeekBar {
            objectName: "seekBar"
            visible: controls.timeshift.seekBarShown
            anchors.left: leftButtons.right
            anchors.leftMargin: 12
            anchors.right: fullscreenButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            timeshift: controls.timeshift
            player: controls.player
            videoView: controls.videoView
        }
        ToolButton {
            id: fullscreenButton
            objectName: "fullscreenButton"
            focusPolicy: Qt.TabFocus
            hoverEnabled: false
            Accessible.name: controls.videoView.fullscreenCopy ? qsTr("Leave fullscreen") : qsTr("Fullscreen")
            FocusRing { visible: fullscreenButton.visualFocus }
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Icon {
                name: controls.videoView.fullscreenCopy ? "fullscreen_exit" : "fullscreen"
                size: 28
                color: Theme.onPicture
            }
            onClicked: controls.videoView.appWindow.toggleFullscreen()
        }
    }
}
