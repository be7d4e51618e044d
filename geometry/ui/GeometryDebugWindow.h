#pragma once
// The geometry reader's debug window: the lines of the user's Debug statements go to a "Debug
// window" among the program's child windows.

#include "geometry/ReadGeometry.h"

class QMdiArea;

namespace telvo {

// A factory for SetGeometryDebugSinkFactory that opens a new debug window, centred in Area (on
// its own without one). The window belongs to the application: closing it while a reader still
// writes only drops the later lines.
TGeometryDebugSinkFactory GeometryDebugWindowFactory(QMdiArea* Area);

}  // namespace telvo
