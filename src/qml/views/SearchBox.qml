import QtQuick
import QtQuick.Controls
import Telvanto

// The search box: outlined, rounded, a blue magnifier before the text and a
// clear button after it; its text lives in the controller's text field.
TextField {
    id: field
    objectName: "searchBox"
    property var controller: MainController.searchController
    signal enterList()
    Accessible.name: qsTr("Search channels")
    Keys.onPressed: e => {
        if (KeyboardNavigation.searchFieldKey(e.key, e.modifiers) === KeyboardNavigation.EnterList) {
            e.accepted = true
            field.enterList()
        }
    }

    text: controller.text
    onTextEdited: {
        controller.text = text
        MainController.search(text)
    }
    Connections {
        target: field.controller
        function onTextChanged() { if (field.text !== field.controller.text) field.text = field.controller.text }
    }

    placeholderText: Languages.tr("search_by")
    font.pixelSize: Theme.hintSize
    leftPadding: 16 + 24
    rightPadding: 16 + 20
    topPadding: 8
    bottomPadding: 8
    implicitHeight: 40
    selectByMouse: true

    background: Rectangle {
        radius: 30
        color: "transparent"
        border.width: 1
        // The same in both themes: black, blue while the field has the focus.
        border.color: field.activeFocus ? Theme.accent : Theme.searchOutline
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "search"
        size: 20
        color: Theme.accent
    }

    Text {
        objectName: "searchClear"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "cancel"
        font.family: "Material Icons"
        font.pixelSize: 16
        color: Theme.searchClear
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Clear search")
        Accessible.onPressAction: field.controller.clear()
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            onClicked: field.controller.clear()
        }
    }
}
