import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Telvanto

// Under the mode menu while a source of the user's is shown: the filter by
// its group titles, and its menu (rename, refresh, edit, remove).
RowLayout {
    id: bar
    objectName: "sourceBar"
    spacing: 4
    readonly property string sourceId: SourceController.shownSourceId

    function withAllGroups(titles: list<string>): list<string> {
        const choices = [qsTr("All groups")]
        for (const title of titles)
            choices.push(title)
        return choices
    }

    ComboBox {
        id: groupFilter
        objectName: "groupFilter"
        Layout.fillWidth: true
        flat: true
        // Filled again with each list (the titles of the list shown).
        model: bar.withAllGroups(MainController.categories)
        Accessible.name: qsTr("Group: %1").arg(displayText)
        FocusRing { visible: groupFilter.visualFocus }
        Connections {
            target: MainController
            function onShownSourceChanged() { groupFilter.currentIndex = 0 }
        }
        onActivated: index => {
            if (index === 0)
                MainController.showWholeSource()
            else
                MainController.showSourceGroup(MainController.categories[index - 1])
        }
        popup.background: Rectangle {
            color: Theme.pageBackground
            radius: 3
        }
    }
    ToolButton {
        id: menuButton
        objectName: "sourceMenuButton"
        focusPolicy: Qt.TabFocus
        Accessible.name: qsTr("More for this playlist")
        FocusRing { visible: menuButton.visualFocus }
        padding: 0
        implicitWidth: 32
        contentItem: Icon { name: "more_vert"; size: 24 }
        onClicked: sourceMenu.popup()
        Menu {
            id: sourceMenu
            objectName: "sourceMenu"
            MenuItem {
                objectName: "renameSource"
                text: qsTr("Rename…")
                onTriggered: (bar.Window.window as Main).openSourceDialog("rename", bar.sourceId)
            }
            MenuItem {
                objectName: "refreshSource"
                text: qsTr("Refresh")
                onTriggered: SourceController.refreshSource(bar.sourceId)
            }
            MenuItem {
                objectName: "editSource"
                text: qsTr("Edit…")
                onTriggered: (bar.Window.window as Main).openSourceDialog("edit", bar.sourceId)
            }
            MenuItem {
                objectName: "removeSource"
                text: qsTr("Remove…")
                onTriggered: (bar.Window.window as Main).openSourceDialog("remove", bar.sourceId)
            }
        }
    }
}
