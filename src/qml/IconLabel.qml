import QtQuick
import QtQuick.Controls
import Telvanto

// An icon glyph followed by a label, for buttons.
Row {
    property string glyph
    property string label
    property string fontFamily: "Material Icons"
    property color color: Theme.buttonText
    spacing: 6
    Text {
        visible: text !== ""
        anchors.verticalCenter: parent.verticalCenter
        text: parent.glyph
        font.family: parent.fontFamily
        font.pixelSize: 18
        color: parent.color
    }
    Label {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.label
        textFormat: Text.PlainText
        color: parent.color
    }
}
