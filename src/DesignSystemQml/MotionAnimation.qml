import QtQuick
import Kiv.DesignSystem

// An animation timed by one of the looks' motions (Looks.pressMotion unless told): its length and
// its cubic Bézier curve. Any property type, numbers and colours alike.
PropertyAnimation {
    property var motion: Looks.pressMotion
    duration: motion.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: motion.curve
}
