import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Telvanto

// The root view: the splash until the first playlist yields channels, then
// the home page; dialogs and the feedback overlay above everything.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    visible: false
    width: 1200
    height: 600
    minimumWidth: 1200
    minimumHeight: 600
    title: "Telvanto"
    color: Theme.pageBackground

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.icon
    Material.background: Theme.pageBackground
    // Labels as written: the style would upper-case button texts.
    font.capitalization: Font.MixedCase

    property bool fullscreen: false
    property bool maximizedBeforeFullscreen: false

    Loader {
        id: home
        objectName: "homeLoader"
        anchors.fill: parent
        sourceComponent: MainController.isLoading ? splashComponent : homeComponent
    }

    Component {
        id: splashComponent
        Splash {}
    }
    Component {
        id: homeComponent
        HomePage {}
    }

    DialogHost {
        id: dialogs
        anchors.fill: parent
    }

    // Built when first opened, then kept: what was typed stays until sent.
    Loader {
        id: feedbackOverlay
        active: false
        sourceComponent: FeedbackOverlay { objectName: "feedbackOverlay" }
    }

    ResizeEdges {
        anchors.fill: parent
    }

    // Fullscreen: a page over the whole window with a second view of the
    // same picture, then native fullscreen; leaving goes the other way.
    function toggleFullscreen() { if (fullscreen) leaveFullscreen(); else enterFullscreen() }
    function enterFullscreen() {
        if (fullscreen) return
        maximizedBeforeFullscreen = window.visibility === Window.Maximized
        fullscreen = true
        fullscreenPage.open()
        window.showFullScreen()
    }
    function leaveFullscreen() {
        if (!fullscreen) return
        // Back to the state the window had: a maximised window stays maximised.
        if (maximizedBeforeFullscreen) window.showMaximized(); else window.showNormal()
        fullscreenPage.close()
        fullscreen = false
    }

    Popup {
        id: fullscreenPage
        objectName: "fullscreenPage"
        parent: Overlay.overlay
        x: 0; y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.NoAutoClose
        enter: Transition {} // a page, not a pop-up: no zoom or fade
        exit: Transition {}
        background: Rectangle { color: Theme.pictureBackground }
        contentItem: Loader {
            active: fullscreenPage.visible
            sourceComponent: VideoView { fullscreenCopy: true }
        }
    }

    function openFeedback() {
        feedbackOverlay.active = true
        const overlay = feedbackOverlay.item as Popup
        overlay.open()
    }
    function openAbout() { dialogs.openAbout() }
    // A source's dialogs: "add", "edit", "rename" or "remove".
    function openSourceDialog(what, sourceId) { dialogs.openSourceDialog(what, sourceId) }
}
