// The yardstick of bench-launch.sh: the smallest Qt Quick window of the
// program's size, started through Qt's own qml runtime.
import QtQuick
import QtQuick.Window

Window {
    width: 1200
    height: 600
    visible: true
    title: "bare"
    color: "#1e1e1e"
    Text {
        anchors.centerIn: parent
        text: "bare Qt Quick window"
        color: "white"
        font.pixelSize: 32
    }
}
