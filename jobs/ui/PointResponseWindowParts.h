#pragma once
// What the point-response window's source files share: the pages' captions and menu titles, the
// room's impulse-response resolution and the adding of a menu item.

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <functional>

#include "room/RoomSetupRecord.h"

namespace telvo::point_window {

struct TPageInfo {
  const char* Caption;
  const char* MenuTitle;
};
// One a page of the window, in its page order.
inline constexpr TPageInfo PageInfo[12] = {
    {"Parameter bars", "Parameter curves"},
    {"Energy parameters", "Energy_Parameters"},
    {"Decay curves", "Decay curves "},
    {"Decay Roses", "Decay Roses"},
    {"Reflection density", "Reflection density"},
    {"Reflectogram ", "Reflectogram"},
    {"3D Reflection paths/ Active sources", "3D Reflection Paths"},
    {"BRIR", "BRIR"},
    {"Dynamic diffusitivity curves", "Dynamic diffusitivity curves"},
    {"Dietsch echo curves", "Dietsch curves"},
    {"Line spectrum ", "Line spectrum"},
    {"Synthesized spectrum ", "Band spectrum"},
};

// The room set-up's impulse-response resolution in ms (1 without a set-up).
inline double ResolutionMs() {
  return RoomSetup != nullptr && RoomSetup->ImpulseResponseResolution > 0 ? RoomSetup->ImpulseResponseResolution : 1.0;
}

// The index of the last bin of the job's energy histograms, as the response wrote them (0 without
// a set-up).
inline int64_t ResponseLastBin() {
  return RoomSetup != nullptr ? HistogramLastBin(RoomSetup->ImpulseResponseLength,
                                                 static_cast<float>(ResolutionMs()))
                              : 0;
}

inline QAction* AddItem(QMenu* Menu, const char* Text, const QKeySequence& Key, std::function<void()> Do,
                        bool Checkable = false, bool Checked = false) {
  QAction* A = Menu->addAction(QString::fromUtf8(Text));
  A->setShortcut(Key);
  A->setCheckable(Checkable);
  A->setChecked(Checked);
  QObject::connect(A, &QAction::triggered, Menu, [Do = std::move(Do)] { Do(); });
  return A;
}

}  // namespace telvo::point_window
