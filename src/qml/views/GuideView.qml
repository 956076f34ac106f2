import QtQuick
import QtQuick.Controls
import Telvanto

// The guide grid: the list's channels as rows against time, a ruler, the
// "now" line and the selected programme's details. Only the visible rows
// exist, and each holds only the programmes of the hours around the view.
// The keys go to GuideGrid, which owns the selection.
FocusScope {
    id: root
    objectName: "guideView"
    Accessible.role: Accessible.Table
    Accessible.name: qsTr("Programme guide")

    readonly property real pxPerMs: GuideGrid.pixelsPerHour / 3600000
    readonly property int nameWidth: 180
    readonly property int rowHeight: 48
    // The hours of programmes the rows hold: the view and some hours on
    // either side, moved in whole steps so that scrolling rarely reloads.
    readonly property real stepMs: 6 * 3600000
    readonly property real shownFrom: GuideGrid.fromMs + Math.max(0, Math.floor(grid.contentX / pxPerMs / stepMs) - 1) * stepMs
    readonly property real shownTo: shownFrom + 3 * stepMs + grid.width / pxPerMs

    function xOf(ms) { return (ms - GuideGrid.fromMs) * pxPerMs }
    function showNow() {
        grid.contentX = Math.max(0, xOf(GuideGrid.nowMs) - (grid.width - nameWidth) / 4)
    }
    // Keeps the selected programme in sight.
    function followSelection() {
        if (GuideGrid.selectedRow >= 0)
            grid.positionViewAtIndex(GuideGrid.selectedRow, ListView.Contain)
        if (GuideGrid.selectedStart <= 0)
            return
        const left = xOf(GuideGrid.selectedStart) - nameWidth
        const right = xOf(GuideGrid.selectedStop)
        if (left < grid.contentX || right > grid.contentX + grid.width)
            grid.contentX = Math.max(0, Math.min(left, grid.contentWidth - grid.width))
    }

    Component.onCompleted: { showNow(); followSelection(); grid.forceActiveFocus() }
    Connections {
        target: GuideGrid
        function onSelectionChanged() { root.followSelection() }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
    }

    // The time ruler: a mark each half hour of the view.
    Item {
        id: ruler
        objectName: "guideRuler"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 32
        clip: true
        // qmllint disable unqualified
        Repeater {
            model: Math.ceil(grid.width / (GuideGrid.pixelsPerHour / 2)) + 2
            Item {
                id: mark
                required property int index
                readonly property real ms: (Math.floor((GuideGrid.fromMs + grid.contentX / root.pxPerMs) / 1800000) + index) * 1800000
                x: root.xOf(ms) - grid.contentX + root.nameWidth
                width: GuideGrid.pixelsPerHour / 2
                height: ruler.height
                Rectangle { width: 1; height: parent.height; color: Theme.divider }
                Label {
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: GuideGrid.timeText(mark.ms)
                    color: Theme.text
                    textFormat: Text.PlainText
                }
            }
        }
        // qmllint enable unqualified
        Label {
            objectName: "guideDay"
            width: root.nameWidth
            height: parent.height
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: GuideGrid.dayText(GuideGrid.fromMs + (grid.contentX + root.nameWidth) / root.pxPerMs)
            color: Theme.strongText
            textFormat: Text.PlainText
            background: Rectangle { color: Theme.pageBackground }
        }
    }

    ListView {
        id: grid
        objectName: "guideGrid"
        anchors.top: ruler.bottom
        anchors.bottom: details.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        focus: true
        model: MainController.channels
        contentWidth: root.xOf(GuideGrid.toMs) + root.nameWidth
        flickableDirection: Flickable.HorizontalAndVerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}
        Keys.onPressed: event => {
            event.accepted = GuideGrid.key(event.key, event.modifiers, Math.max(1, Math.floor(grid.height / root.rowHeight)))
        }

        // qmllint disable unqualified
        delegate: Item {
            id: row
            required property int index
            required property string name
            width: grid.contentWidth
            height: root.rowHeight
            readonly property var programmes: GuideGrid.revision >= 0 ? GuideGrid.blocks(index, root.shownFrom, root.shownTo) : []
            Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: Theme.divider }
            Repeater {
                model: row.programmes
                Rectangle {
                    id: block
                    required property var modelData
                    readonly property bool selected: GuideGrid.selectedRow === row.index && GuideGrid.selectedStart === modelData.start
                    readonly property bool onNow: modelData.start <= GuideGrid.nowMs && GuideGrid.nowMs < modelData.stop
                    objectName: "guideBlock"
                    x: root.xOf(modelData.start) + root.nameWidth
                    y: 2
                    width: Math.max(2, (modelData.stop - modelData.start) * root.pxPerMs - 2)
                    height: row.height - 5
                    radius: 4
                    color: onNow ? Theme.secondaryHeader : Theme.sidebarBackground
                    border.width: selected ? 2 : 1
                    border.color: selected ? Theme.primary : Theme.divider
                    Accessible.role: Accessible.Cell
                    Accessible.name: modelData.archive ? qsTr("%1 (in the archive)").arg(modelData.title)
                                                       : modelData.title
                    // Ended, and the channel's archive can play it again.
                    Icon {
                        objectName: "guideArchiveMark"
                        visible: block.modelData.archive
                        name: "replay"
                        size: 14
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        anchors.fill: parent
                        anchors.margins: 6
                        anchors.rightMargin: block.modelData.archive ? 20 : 6
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: block.modelData.title
                        color: Theme.text
                        textFormat: Text.PlainText
                    }
                    TapHandler {
                        onTapped: {
                            grid.forceActiveFocus()
                            GuideGrid.activate(row.index, block.modelData.start)
                        }
                    }
                }
            }
            // The channel's name stays at the left while the row scrolls.
            Rectangle {
                objectName: "guideChannelName"
                x: grid.contentX
                width: root.nameWidth
                height: row.height - 1
                color: Theme.pageBackground
                z: 1
                Label {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: row.name
                    color: GuideGrid.selectedRow === row.index ? Theme.primary : Theme.strongText
                    textFormat: Text.PlainText
                }
            }
        }
        // qmllint enable unqualified

        // The "now" line.
        Rectangle {
            objectName: "guideNowLine"
            parent: grid
            x: root.xOf(GuideGrid.nowMs) - grid.contentX + root.nameWidth
            visible: x >= root.nameWidth && x < grid.width
            width: 2
            height: grid.height
            z: 2
            color: Theme.accent
        }
    }

    // The selected programme.
    Rectangle {
        id: details
        objectName: "guideDetails"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 110
        color: Theme.sidebarBackground
        Column {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 4
            Label {
                objectName: "guideDetailsTitle"
                width: parent.width
                elide: Text.ElideRight
                text: GuideGrid.selectedTitle
                font.bold: true
                color: Theme.strongText
                textFormat: Text.PlainText
            }
            Label {
                objectName: "guideDetailsReplay"
                visible: GuideGrid.selectedReplayable
                width: parent.width
                text: qsTr("In the channel's archive: Enter or a click plays it from its start")
                color: Theme.primary
                textFormat: Text.PlainText
            }
            Label {
                objectName: "guideDetailsTimes"
                width: parent.width
                text: GuideGrid.selectedFacts
                color: Theme.text
                textFormat: Text.PlainText
            }
            Label {
                objectName: "guideDetailsDescription"
                width: parent.width
                maximumLineCount: 3
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                text: GuideGrid.selectedDescription
                color: Theme.text
                textFormat: Text.PlainText
            }
        }
    }
}
