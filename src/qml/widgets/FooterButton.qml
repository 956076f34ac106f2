import QtQuick
import QtQuick.Controls
import Telvanto

// An icon button of the sidebar footer, with a tooltip after 500 ms.
ToolButton {
    id: button
    property string glyph
    property string tip
    contentItem: Icon { name: button.glyph; size: 22; color: Theme.primary }
    ToolTip.text: tip
    ToolTip.delay: 500
    ToolTip.visible: hovered
}
