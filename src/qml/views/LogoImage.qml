import QtQuick
import Telvanto

// A channel's logo: a spinner while it loads, the blue live-TV icon when
// there is none or it cannot be loaded. Never enlarged.
Item {
    id: logo
    property string address
    property real iconSize: 24
    readonly property size pixels: Qt.size(Math.ceil(width * Screen.devicePixelRatio), Math.ceil(height * Screen.devicePixelRatio))
    // A kept thumbnail that could not be read: the loader is asked instead.
    property bool thumbnailFailed: false
    onAddressChanged: thumbnailFailed = false

    Image {
        id: image
        objectName: "logoImage"
        anchors.fill: parent
        visible: status === Image.Ready
        // Asked for once the size is known, so the first request is the one that counts.
        source: logo.address !== "" && logo.width > 0
                ? LogoThumbnails.source(logo.address, logo.pixels.width, logo.pixels.height, !logo.thumbnailFailed) : ""
        sourceSize: logo.pixels // qmllint disable type
        fillMode: implicitWidth > width || implicitHeight > height ? Image.PreserveAspectFit : Image.Pad
        // A thumbnail is read at once, so the row is drawn with it in place.
        asynchronous: !LogoThumbnails.isThumbnail(source)
        cache: true
        smooth: true
        onStatusChanged: if (status === Image.Error && LogoThumbnails.isThumbnail(source)) logo.thumbnailFailed = true
    }
    // Made only while the logo loads: most rows never need one, and a
    // ring once shown keeps the window drawing while it fades out.
    Loader {
        anchors.centerIn: parent
        active: image.status === Image.Loading
        sourceComponent: Spinner {}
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
