import QtQuick
import Telvanto

// A Material Icons glyph by its name.
Text {
    property string name
    property real size: 24
    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: Theme.icon
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
