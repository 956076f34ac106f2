import QtQuick

// The window has no system frame, so thin strips along its edges and in its
// corners hand a press to the window system, which resizes the window under
// the pointer as a frame would. On Wayland this is the only way: a client
// cannot place or size its own window there.
Item {
    id: rim
    objectName: "resizeEdges"
    // Only a normal window is resized from its edges: not a maximised or
    // full-screen one.
    visible: Window.visibility === Window.Windowed

    property int thickness: 5
    // A press was handed to the window system: on which edges, and whether
    // it took it (an X11 window manager or a Wayland compositor with a seat).
    signal resizeStarted(int edges, bool accepted)

    component Strip: MouseArea {
        id: strip
        required property int edges
        required property int cursor
        objectName: "resizeEdge"
        cursorShape: cursor
        // Taken by the window system, the press is its until released; where
        // nothing can resize the window, it goes on to what lies beneath.
        onPressed: mouse => {
            const accepted = rim.Window.window.startSystemResize(strip.edges)
            rim.resizeStarted(strip.edges, accepted)
            mouse.accepted = accepted
        }
    }

    // Sides first, then the corners above them.
    Strip {
        edges: Qt.TopEdge; cursor: Qt.SizeVerCursor
        x: rim.thickness; width: parent.width - 2 * rim.thickness; height: rim.thickness
    }
    Strip {
        edges: Qt.BottomEdge; cursor: Qt.SizeVerCursor
        x: rim.thickness; y: parent.height - rim.thickness
        width: parent.width - 2 * rim.thickness; height: rim.thickness
    }
    Strip {
        edges: Qt.LeftEdge; cursor: Qt.SizeHorCursor
        y: rim.thickness; width: rim.thickness; height: parent.height - 2 * rim.thickness
    }
    Strip {
        edges: Qt.RightEdge; cursor: Qt.SizeHorCursor
        x: parent.width - rim.thickness; y: rim.thickness
        width: rim.thickness; height: parent.height - 2 * rim.thickness
    }
    Strip {
        edges: Qt.TopEdge | Qt.LeftEdge; cursor: Qt.SizeFDiagCursor
        width: rim.thickness; height: rim.thickness
    }
    Strip {
        edges: Qt.TopEdge | Qt.RightEdge; cursor: Qt.SizeBDiagCursor
        x: parent.width - rim.thickness; width: rim.thickness; height: rim.thickness
    }
    Strip {
        edges: Qt.BottomEdge | Qt.LeftEdge; cursor: Qt.SizeBDiagCursor
        y: parent.height - rim.thickness; width: rim.thickness; height: rim.thickness
    }
    Strip {
        edges: Qt.BottomEdge | Qt.RightEdge; cursor: Qt.SizeFDiagCursor
        x: parent.width - rim.thickness; y: parent.height - rim.thickness
        width: rim.thickness; height: rim.thickness
    }
}
