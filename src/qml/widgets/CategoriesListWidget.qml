import QtQuick
import QtQuick.Controls
import Telvanto

// The group titles of the current list mode; a click narrows the channels.
Item {
    id: root
    objectName: "categoriesList"

    Loader {
        anchors.fill: parent
        // Re-created by every pulse, so the list starts at its top.
        sourceComponent: MainController.isListLoading ? spinner : list
    }

    Component {
        id: spinner
        Item {
            BusyIndicator { anchors.centerIn: parent; width: 20; height: 20; running: true }
        }
    }

    Component {
        id: list
        ListView {
            objectName: "categoriesView"
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: MainController.categories
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property string modelData
                objectName: "categoryRow"
                text: modelData
                width: ListView.view.width
                height: 40
                padding: 0
                leftPadding: 16
                rightPadding: 8
                contentItem: Label {
                    text: modelData
                    textFormat: Text.PlainText
                    font.pointSize: 16
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: MainController.filterChannelsByGroupTitle(modelData)
            }
        }
    }
}
