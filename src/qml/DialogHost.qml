import QtQuick
import QtQuick.Controls
import Telvanto

// Opens the dialogs the controllers ask for, stacked in the order asked.
Item {
    id: host
    z: 900

    Component { id: errorDialog; ErrorDialog {} }
    Component { id: messageDialog; MessageDialog {} }
    Component { id: aboutDialog; AboutAppDialog {} }

    function show(component, properties) {
        const dialog = component.createObject(Overlay.overlay, properties)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    function openAbout() { return show(aboutDialog, {}) }

    function request(request) {
        if (request.kind === DialogRequest.ErrorDialog)
            show(errorDialog, { message: request.message, boxWidth: host.width / 3 })
        else if (request.kind === DialogRequest.MessageDialog)
            show(messageDialog, { model: request, dismissible: request.dismissible })
    }

    // Both controllers ask for dialogs; each request opens as it is made.
    Connections {
        target: MainController
        function onDialogRequested(request) { host.request(request) }
    }
    Connections {
        target: RemoteController
        function onDialogRequested(request) { host.request(request) }
    }
}
