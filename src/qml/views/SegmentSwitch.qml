import QtQuick
import QtQuick.Controls
import Telvanto

// A sliding two-segment control.
Rectangle {
    id: control
    property var segments: []   // [{ name, label, value }]; the name is for tests
    property var value
    signal chosen(var value)

    implicitHeight: 34
    radius: 8
    color: Theme.segmentTrack

    readonly property int selectedIndex: segments.findIndex(s => s.value === value)
    // The keyboard's way in: the segment shown as chosen.
    function focusSelected(reason) {
        const segment = segmentRepeater.itemAt(Math.max(0, selectedIndex))
        if (segment)
            segment.forceActiveFocus(reason)
    }

    Rectangle {
        width: control.width / Math.max(1, control.segments.length) - 4
        height: control.height - 4
        y: 2
        x: 2 + Math.max(0, control.selectedIndex) * control.width / Math.max(1, control.segments.length)
        radius: 6
        color: Theme.segmentThumb
        visible: control.selectedIndex >= 0
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    Row {
        anchors.fill: parent
        Repeater {
            id: segmentRepeater
            model: control.segments
            // Read out as two choices, the chosen one checked; Tab reaches
            // each, Space or Enter chooses it.
            delegate: Item {
                id: segment
                required property var modelData
                objectName: "segment_" + segment.modelData.name
                readonly property bool selected: control.value === segment.modelData.value // qmllint disable unqualified
                function choose() { if (!segment.selected) control.chosen(segment.modelData.value) } // qmllint disable unqualified
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData.label
                Accessible.checkable: true
                Accessible.checked: segment.selected
                Accessible.focusable: true
                Accessible.onPressAction: choose()
                Keys.onSpacePressed: choose()
                Keys.onReturnPressed: choose()
                FocusRing { visible: segment.activeFocus; radius: 6; inset: 1 }
                width: control.width / control.segments.length // qmllint disable unqualified
                height: control.height // qmllint disable unqualified
                Label {
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    font.weight: control.value === segment.modelData.value ? Font.DemiBold : Font.Normal // qmllint disable unqualified
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: segment.choose()
                }
            }
        }
    }
}
