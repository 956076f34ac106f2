import QtQuick
import QtQuick.Controls
import Telvanto

// A channel's logo: a spinner while it loads, the blue live-TV icon when
// there is none or it cannot be loaded. Never enlarged.
Item {
    id: logo
    property string address
    property real iconSize: 24

    Image {
        id: image
        objectName: "logoImage"
        anchors.fill: parent
        visible: status === Image.Ready
        // Asked for once the size is known, so the first request is the one that counts.
        source: logo.address !== "" && logo.width > 0 ? "image://logo/" + encodeURIComponent(logo.address) : ""
        sourceSize: Qt.size(Math.ceil(logo.width * Screen.devicePixelRatio), Math.ceil(logo.height * Screen.devicePixelRatio))
        fillMode: implicitWidth > width || implicitHeight > height ? Image.PreserveAspectFit : Image.Pad
        asynchronous: true
        cache: true
        smooth: true
    }
    Spinner {
        anchors.centerIn: parent
        visible: image.status === Image.Loading
    }
    Icon {
        objectName: "liveTvIcon"
        anchors.centerIn: parent
        visible: logo.address === "" || image.status === Image.Error
        name: "live_tv"
        size: logo.iconSize
        color: Theme.icon
    }
}
