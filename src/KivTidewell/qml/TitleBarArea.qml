import QtQuick
import Kiv.App

// The top 52 points of the main window, under its controls: the presses none of them takes move
// the window, and a double click does what the user chose for title bars.
TitleBarAreaView {
    height: 52
}
