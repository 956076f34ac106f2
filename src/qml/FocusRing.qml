import QtQuick
import Telvanto

// The ring around whatever has the keyboard focus, shown only when the
// focus came from the keyboard: a mouse user sees the controls as drawn.
Rectangle {
    objectName: "focusRing"
    property real inset: -2
    anchors.fill: parent
    anchors.margins: inset
    radius: 4
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
    z: 1000
}
