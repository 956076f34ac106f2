import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Telvanto

// The last channels played, newest first; a click plays one again.
Item {
    id: strip
    objectName: "historyStrip"

    ListView {
        id: tiles
        objectName: "historyView"
        orientation: ListView.Horizontal
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        width: Math.min(contentWidth, parent.width)
        interactive: contentWidth > width
        boundsBehavior: Flickable.StopAtBounds
        model: VideoPlayerController.historyLogos
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Recently played")
        delegate: Item {
            id: tileBox
            required property int index
            required property string modelData
            width: 76
            height: tiles.height // qmllint disable unqualified
            ItemDelegate {
                id: tile
                objectName: "historyTile"
                focusPolicy: Qt.TabFocus // a click leaves the keys with the video
                Accessible.name: HistoryNames.at(tileBox.index)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { visible: tile.visualFocus; radius: 10 }
                x: 8
                width: 60
                height: parent.height
                padding: 5
                background: Rectangle {
                    color: Theme.tile
                    border.color: Theme.outline
                    border.width: 1
                    radius: 10
                    // The style's press feedback over the transparent surface.
                    Ripple {
                        objectName: "historyRipple"
                        anchors.fill: parent
                        clip: true
                        clipRadius: 10
                        pressed: tile.pressed
                        anchor: tile
                        active: tile.down || tile.hovered
                        color: tile.Material.rippleColor
                    }
                }
                contentItem: LogoImage { address: tileBox.modelData; iconSize: 30 }
                onClicked: VideoPlayerController.selectHistoryAt(tileBox.index)
            }
        }
    }
}
