import QtQuick
import QtQuick.Controls
import Telvanto

// The channels: logo, name, group title; in the favourites list each row
// also offers "Remove from Favorites".
Item {
    id: root
    objectName: "channelsList"
    signal leftAtTop()
    signal listReady() // a list view was made (after each loading pulse)
    // The keyboard's way in: the row it left, or with `fromTop` the first.
    function focusList(reason, fromTop) {
        const view = listLoader.item as KeyboardList
        if (!view || view.count === 0)
            return false
        if (fromTop)
            view.currentIndex = 0
        view.focusCurrentRow(reason)
        return true
    }

    Loader {
        id: listLoader
        anchors.fill: parent
        sourceComponent: MainController.isListLoading ? spinner : list
    }

    Component {
        id: spinner
        Item {
            Spinner { anchors.centerIn: parent }
        }
    }

    Component {
        id: list
        KeyboardList {
            id: view
            objectName: "channelsView"
            Accessible.name: qsTr("Channels")
            rowHeight: 58
            Component.onCompleted: root.listReady() // qmllint disable unqualified
            onActivated: index => MainController.onChannelTapAt(index)
            onLeftAtTop: root.leftAtTop() // qmllint disable unqualified
            // The row of the channel playing, for what the rows tell a screen reader.
            property int playingRow: ChannelMemory.playingRow()
            onCountChanged: playingRow = ChannelMemory.playingRow()
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: MainController.channels
            reuseItems: true
            cacheBuffer: 200
            ScrollBar.vertical: ScrollBar {}
            Connections {
                target: MainController.channels
                function onContentReplaced() {
                    view.currentIndex = -1
                    view.playingRow = ChannelMemory.playingRow()
                    view.positionViewAtBeginning()
                }
                // A newer copy of the list: the view keeps its place.
                function onRowsReplaced() { view.playingRow = ChannelMemory.playingRow() }
            }
            // The channel playing stays in view (chosen from the keyboard or the history).
            Connections {
                target: ChannelMemory
                function onPlayingChanged() {
                    const row = ChannelMemory.playingRow()
                    view.playingRow = row
                    if (row >= 0)
                        view.positionViewAtIndex(row, ListView.Contain)
                }
            }
            delegate: ItemDelegate {
                id: row
                objectName: "channelRow"
                required property int index
                required property string name
                required property string logo
                required property string groupTitle
                required property string link
                readonly property bool favouritesList: !MainController.isBrowseMode
                // "" unless the channel ended unavailable during this run;
                // while no channel has, no row looks it up.
                readonly property string failedNote: ChannelMemory.failedCount > 0 ? ChannelMemory.failedNote(link) : ""
                // The programme on now, looked up only while the pointer rests on the row.
                readonly property string guideNote: hovered && ProgrammeGuide.revision > 0
                                                    ? ProgrammeGuide.tooltipFor(link) : ""
                // A row waiting in the reuse pool gives up its logo: the
                // fetch is dropped rather than finished for nobody.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                width: ListView.view.width
                height: 58
                focusPolicy: Qt.NoFocus // the keys stay with the video; the list's keys reach the rows
                Accessible.name: row.name
                Accessible.description: joined(joined(row.groupTitle, row.index === view.playingRow ? qsTr("Playing") : ""), // qmllint disable unqualified
                                               row.failedNote)
                function joined(first, second) { return first === "" ? second : (second === "" ? first : first + ", " + second) }
                FocusRing { visible: row.visualFocus; inset: 1; radius: 3 }
                padding: 0
                leftPadding: 16
                rightPadding: 4
                contentItem: Row { // qmllint disable deferred-property-id
                    spacing: 12
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 50; height: 50
                        radius: 3
                        color: Theme.logoBackground
                        LogoImage {
                            anchors.fill: parent
                            anchors.margins: 3
                            address: row.pooled ? "" : row.logo
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: row.availableWidth - 50 - 12 - (menuButton.visible ? 12 + menuButton.width : 0)
                        Item {
                            width: parent.width
                            height: nameLabel.height
                            Label {
                                id: nameLabel
                                objectName: "channelName"
                                width: parent.width - (failedMark.active ? 20 : 0)
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Theme.channelNameSize
                            }
                            // A quiet mark beside the name of a channel that failed.
                            Loader {
                                id: failedMark
                                active: row.failedNote !== ""
                                x: Math.min(nameLabel.implicitWidth, nameLabel.width) + 4
                                anchors.verticalCenter: nameLabel.verticalCenter
                                sourceComponent: Icon {
                                    objectName: "failedMark"
                                    name: "error_outline"
                                    size: 14
                                    opacity: 0.5
                                    HoverHandler { id: markHover }
                                    ToolTip.visible: markHover.hovered
                                    ToolTip.delay: 300
                                    ToolTip.text: row.failedNote // qmllint disable unqualified
                                }
                            }
                        }
                        Label {
                            width: parent.width
                            text: row.groupTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Theme.channelGroupSize
                            opacity: 0.7
                        }
                    }
                    // Only rows of the favourites list have the menu; a
                    // browsing row builds neither the button nor its menu.
                    Loader {
                        id: menuButton
                        anchors.verticalCenter: parent.verticalCenter
                        active: row.favouritesList
                        visible: active
                        sourceComponent: ToolButton {
                            objectName: "rowMenuButton"
                            focusPolicy: Qt.TabFocus
                            Accessible.name: qsTr("More for %1").arg(row.name) // qmllint disable unqualified
                            FocusRing { visible: parent.visualFocus }
                            padding: 0
                            width: 32
                            contentItem: Icon { name: "more_vert"; size: 24 }
                            onClicked: rowMenu.popup()
                            Menu {
                                id: rowMenu
                                width: 230
                                MenuItem {
                                    objectName: "removeFromFavorites"
                                    Accessible.name: qsTr("Remove from Favorites")
                                    property string value: "delete"
                                    contentItem: Row { // qmllint disable deferred-property-id
                                        spacing: 8
                                        Icon { name: "delete_outline"; size: 20; color: Theme.error }
                                        Label { text: qsTr("Remove from Favorites"); anchors.verticalCenter: parent.verticalCenter }
                                    }
                                    onTriggered: if (value === "delete") MainController.removeFromFavoritesAt(row.index) // qmllint disable unqualified
                                }
                            }
                        }
                    }
                }
                // Its own tooltip: the shared one would render a title that looks like HTML.
                Loader {
                    active: row.guideNote !== ""
                    sourceComponent: ToolTip {
                        objectName: "guideTip"
                        parent: row // qmllint disable unqualified
                        visible: true
                        delay: 600
                        contentItem: Label {
                            text: row.guideNote // qmllint disable unqualified
                            textFormat: Text.PlainText
                            color: Theme.toolTipText
                        }
                    }
                }
                onClicked: MainController.onChannelTapAt(row.index)
            }
        }
    }
}
