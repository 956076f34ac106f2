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
    Component { id: sourceDialog; SourceDialog {} }
    Component { id: renameDialog; RenameSourceDialog {} }
    Component { id: removeDialog; RemoveSourceDialog {} }

    function show(component, properties) {
        const dialog = component.createObject(Overlay.overlay, properties)
        dialog.closed.connect(dialog.destroy)
        dialog.open()
        return dialog
    }

    function openAbout() { return show(aboutDialog, {}) }

    function openSourceDialog(what, sourceId) {
        if (what === "add")
            return show(sourceDialog, {})
        const details = SourceController.sourceDetails(sourceId)
        if (what === "edit")
            return show(sourceDialog, { details: details })
        if (what === "rename")
            return show(renameDialog, { details: details })
        return show(removeDialog, { details: details })
    }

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
    Connections {
        target: SourceController
        function onDialogRequested(request) { host.request(request) }
        function onAddRequested() { host.openSourceDialog("add", "") }
    }
}
