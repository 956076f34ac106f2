import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// A raised button as the themes give it: the style's own in the light
// theme; in the dark theme a dark pill with white text and icons and a
// one-pixel grey outline. The label is shown as written, as plain text
// (a notice's button label comes from the backend).
Button {
    id: button
    property string glyph                 // an icon before the label, if any
    property string glyphFamily: "Material Icons"

    contentItem: IconLabel {
        glyph: button.glyph
        fontFamily: button.glyphFamily
        label: button.text
        color: Theme.buttonText
    }
    background.visible: !Theme.dark
    Rectangle {
        objectName: "raisedButtonPill"
        visible: Theme.dark
        z: -1
        anchors.fill: parent
        anchors.topMargin: button.topInset
        anchors.bottomMargin: button.bottomInset
        radius: height / 2
        color: button.down ? Theme.pillPressed : Theme.pill
        border.width: 1
        border.color: Theme.pillOutline
    }
}
