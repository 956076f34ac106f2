import QtQuick
import Telvanto

// What a modal dialog lays over the window behind it, the same in both themes.
Rectangle {
    color: Theme.modalBarrier
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
