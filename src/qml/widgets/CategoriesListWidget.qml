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
            Spinner { anchors.centerIn: parent }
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
                focusPolicy: Qt.NoFocus // the keys stay with the video
                text: modelData
                width: ListView.view.width
                height: 40
                padding: 0
                leftPadding: 16
                rightPadding: 8
                contentItem: Label {
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.groupRowSize
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: MainController.filterChannelsByGroupTitle(modelData)
            }
        }
    }
}
