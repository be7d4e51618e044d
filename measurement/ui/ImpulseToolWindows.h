#pragma once
// What the impulse-response tool windows (averaging, response from spectra, inverse filters)
// share: their child window with a fixed border, the measurements folder their dialogs start
// in, and how they show a result in place of the measured-response windows open before.

#include <string>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace telvo {

// Shows Form in Area as a child window that keeps its size (no resizing, no maximising) and is
// freed when closed; on its own without an area.
QMdiSubWindow* ShowFixedChildWindow(QMdiArea* Area, QWidget* Form);
// Brings Form's child window to the front and activates it once the measured-response windows
// that it has just asked for are open.
void BringToolToFront(QWidget* Form);
// Closes Form's child window, or Form itself when it has none.
void CloseChildWindow(QWidget* Form);
// The set-up's measurements folder, made when missing.
std::string ToolMeasurementsFolder();
// Closes every measured-response window, then shows File in a new one.
void ShowOnlyMeasuredResponse(const std::string& File);

// The hourglass for the life of the object.
class TToolHourglass {
 public:
  TToolHourglass();
  ~TToolHourglass();
  TToolHourglass(const TToolHourglass&) = delete;
  TToolHourglass& operator=(const TToolHourglass&) = delete;
};

}  // namespace telvo
