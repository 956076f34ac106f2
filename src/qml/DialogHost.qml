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

    Connections {
        target: MainController
        function onDialogRequested(request) {
            if (request.kind === MainController.ErrorDialog)
                host.show(errorDialog, { message: request.message, boxWidth: host.width / 3 })
            else if (request.kind === MainController.MessageDialog)
                host.show(messageDialog, { model: request, dismissible: request.dismissible })
        }
    }
}
