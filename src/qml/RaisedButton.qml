import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// A raised button as the themes give it: the style's own in the light
// theme; in the dark theme #242424 with white text and icons, a pill with a
// one-pixel #9E9E9E outline. The label is shown as written, as plain text
// (a notice's button label comes from the backend).
Button {
    id: button
    property string glyph                 // an icon before the label, if any
    property string glyphFamily: "Material Icons"

    contentItem: IconLabel {
        glyph: button.glyph
        fontFamily: button.glyphFamily
        label: button.text
        color: Theme.dark ? "white" : Theme.text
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
        color: button.down ? "#303030" : "#242424"
        border.width: 1
        border.color: "#9E9E9E"
    }
}
