import QtQuick
import QtQuick.Controls
import Telvanto

// The group titles of the current list mode; a click narrows the channels.
Item {
    id: root
    objectName: "categoriesList"
    signal leftAtTop()
    signal chosenFromKeyboard() // the channel list that follows takes the keys
    // The keyboard's way in: the row it left, or with `fromTop` the first.
    function focusList(reason, fromTop) {
        const view = listLoader.item as KeyboardList
        if (!view || view.count === 0)
            return false
        if (fromTop)
            view.currentIndex = 0
        view.focusCurrentRow(reason)
        return true
    }

    Loader {
        id: listLoader
        anchors.fill: parent
        // Re-created by every pulse, so the list starts at its top.
        sourceComponent: MainController.isListLoading ? spinner : list
    }

    Component {
        id: spinner
        Item {
            Spinner { anchors.centerIn: parent }
        }
    }

    Component {
        id: list
        KeyboardList {
            objectName: "categoriesView"
            Accessible.name: MainController.selectedMode
            rowHeight: 40
            onActivated: index => {
                root.chosenFromKeyboard()
                MainController.filterChannelsByGroupTitle(MainController.categories[index])
            }
            onLeftAtTop: root.leftAtTop() // qmllint disable unqualified
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: MainController.categories
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: groupRow
                required property string modelData
                objectName: "categoryRow"
                focusPolicy: Qt.NoFocus // the keys stay with the video; the list's keys reach the rows
                text: modelData
                FocusRing { visible: groupRow.visualFocus; inset: 1; radius: 3 }
                width: ListView.view.width
                height: 40
                padding: 0
                leftPadding: 16
                rightPadding: 8
                contentItem: Label {
                    text: groupRow.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.groupRowSize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: MainController.filterChannelsByGroupTitle(groupRow.modelData)
            }
        }
    }
}
