import QtQuick
import QtQuick.Controls
import Telvanto

// An icon button of the sidebar footer, with a tooltip after 500 ms.
ToolButton {
    id: button
    property string glyph
    property string tip
    contentItem: Icon { name: button.glyph; size: 22; color: Theme.primary }
    focusPolicy: Qt.TabFocus // a click leaves the keys with the video
    Accessible.name: tip
    FocusRing { visible: button.visualFocus }
    ToolTip.text: tip
    ToolTip.delay: 500
    ToolTip.visible: hovered
}
