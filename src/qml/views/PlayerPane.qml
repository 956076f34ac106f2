import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// The video area: the channel's name, the main area and the history strip.
Item {
    id: area
    objectName: "videoArea"
    readonly property var controller: VideoPlayerController

    // From the keyboard (F6, Escape): the picture once a channel is chosen,
    // before that the area's first button.
    function focusPane(reason) {
        const picture = mainArea.item as VideoView
        if (picture) {
            picture.takeKeyboardFocus(reason)
            return
        }
        const first = KeyboardNavigation.firstInPane(area)
        if (first)
            first.forceActiveFocus(reason)
    }
    // Tab is about to move among this area's buttons: the bars are built.
    function prepareTab() {
        const picture = mainArea.item as VideoView
        if (picture)
            picture.showControlsForKeyboard()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "videoTitle"
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            text: area.controller.currentName
            textFormat: Text.PlainText
            font.weight: 700
            elide: Text.ElideRight
        }

        // A programme replayed from the archive: which, and the way back to live.
        RowLayout {
            objectName: "replayBar"
            visible: area.controller.replayTitle !== ""
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: visible ? 8 : 0
            spacing: 8
            Label {
                objectName: "replayTitle"
                text: qsTr("Replay: %1").arg(area.controller.replayTitle)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.maximumWidth: area.width - 120
            }
            Button {
                objectName: "backToLive"
                text: qsTr("Back to live")
                flat: true
                onClicked: area.controller.backToLive()
            }
        }

        // Now and next from the programme guide, under the name; nothing
        // while the channel has no guide data.
        Loader {
            objectName: "guideNowNext"
            Layout.fillWidth: true
            Layout.bottomMargin: active ? 8 : 0
            active: ProgrammeGuide.hasNow && area.controller.replayTitle === "" // live only
            visible: active
            sourceComponent: Column {
                spacing: 2
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 8
                    Label {
                        objectName: "guideNowTitle"
                        width: Math.min(implicitWidth, area.width - 140) // qmllint disable unqualified
                        text: ProgrammeGuide.nowTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Label {
                        objectName: "guideNowTimes"
                        text: ProgrammeGuide.nowTimes
                        textFormat: Text.PlainText
                        opacity: 0.7
                    }
                }
                Item {
                    objectName: "guideProgress"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 200; height: 3
                    Rectangle { anchors.fill: parent; radius: 1; color: Theme.text; opacity: 0.15 }
                    Rectangle {
                        width: parent.width * ProgrammeGuide.nowProgress
                        height: parent.height
                        radius: 1
                        color: Theme.progress
                    }
                }
                Label {
                    objectName: "guideNext"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, area.width - 40) // qmllint disable unqualified
                    visible: ProgrammeGuide.nextTitle !== ""
                    text: qsTr("Next: %1").arg(ProgrammeGuide.nextTitle)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    opacity: 0.7
                }
            }
        }

        Loader {
            id: mainArea
            objectName: "mainArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: area.controller.currentName !== "" ? videoView
                           : (RemoteController.isVersionValid ? plug : outdated)
        }

        Item { Layout.preferredHeight: 8 }
        HistoryCarousel {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
        }
        Item { Layout.preferredHeight: 8 }
    }

    Component { id: plug; ChannelPrompt {} }
    Component { id: outdated; UpdateRequired {} }
    Component { id: videoView; VideoView { holdsWakeLock: true } }
}
