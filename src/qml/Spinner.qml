import QtQuick
import QtQuick.Controls
import Telvanto

// A small spinning activity indicator of radius 10. The style's own padding
// would leave a ring about 8 pixels across in the same box.
BusyIndicator {
    padding: 0
    width: Theme.indicatorRadius * 2
    height: width
    running: visible
}
