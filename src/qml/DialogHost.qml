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
        function onDialogRequested(spec) {
            if (spec.kind === "error")
                host.show(errorDialog, { message: spec.message, boxWidth: host.width / 3 })
            else if (spec.kind === "message")
                host.show(messageDialog, { model: spec, dismissible: spec.dismissible })
        }
    }
}
