import QtQuick
import Telvanto

// The window's own close, minimise and zoom buttons, drawn in the sidebar's
// top strip because the window has no system title bar.
Row {
    id: buttons
    spacing: 8
    property var targetWindow: Window.window

    Repeater {
        model: [
            { name: "close", color: Theme.windowClose, glyph: "close", tip: qsTr("Close") },
            { name: "minimize", color: Theme.windowMinimize, glyph: "remove", tip: qsTr("Minimise") },
            { name: "zoom", color: Theme.windowZoom, glyph: "open_in_full", tip: qsTr("Zoom") }
        ]
        delegate: Rectangle {
            id: windowButton
            required property var modelData
            objectName: "window_" + windowButton.modelData.name
            // Buttons for a screen reader and the keyboard too (Tab, then Space or Enter).
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: windowButton.modelData.tip
            Accessible.focusable: true
            Accessible.onPressAction: act()
            Keys.onSpacePressed: act()
            Keys.onReturnPressed: act()
            FocusRing { visible: windowButton.activeFocus; radius: 8 }
            function act() {
                const w = buttons.targetWindow // qmllint disable unqualified
                if (windowButton.modelData.name === "close") w.close()
                else if (windowButton.modelData.name === "minimize") w.showMinimized()
                else if (w.visibility === Window.Maximized) w.showNormal()
                else w.showMaximized()
            }
            width: 12; height: 12; radius: 6
            color: windowButton.modelData.color
            border.color: Qt.darker(windowButton.modelData.color, 1.2)
            Text {
                anchors.centerIn: parent
                visible: area.containsMouse || windowButton.activeFocus
                text: windowButton.modelData.glyph
                font.family: "Material Icons"
                font.pixelSize: 9
                color: Theme.windowGlyph
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                onClicked: windowButton.act()
            }
        }
    }
}
