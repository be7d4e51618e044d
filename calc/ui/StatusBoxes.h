#pragma once
// What the calculation's progress windows are built of: value labels that start as "*", group
// boxes holding rows of widgets side by side, the time group, the progress bar, the cancel row,
// the estimated and remaining times of a run, how often they are shown, and the end of a run.

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/TextHelpers.h"

namespace telvo {

// A progress window shows the first report at once and later ones at most this often: often
// enough that a run of a few seconds visibly moves, seldom enough that the labels stay readable.
inline constexpr std::chrono::milliseconds StatusShowInterval{250};

inline QLabel* StatusValueLabel(QWidget* Parent) { return new QLabel("*", Parent); }

inline QGroupBox* StatusGroup(const char* Caption, const std::vector<std::vector<QWidget*>>& Rows,
                              QWidget* Parent) {
  auto* Box = new QGroupBox(Caption, Parent);
  auto* Grid = new QGridLayout(Box);
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(Rows[r].size()); ++c) Grid->addWidget(Rows[r][c], r, c);
  return Box;
}

// The "Time" group: the estimated and the remaining calculation time.
inline QGroupBox* TimeStatusGroup(QLabel* Estimated, QLabel* Remaining, QWidget* Parent) {
  return StatusGroup("Time",
                     {{new QLabel("Estimated calculation time:", Parent), Estimated},
                      {new QLabel("Remaining calculation time:", Parent), Remaining}},
                     Parent);
}

// A progress bar from 0 to 100 %, at 0.
inline QProgressBar* StatusProgressBar(QWidget* Parent) {
  auto* Bar = new QProgressBar(Parent);
  Bar->setRange(0, 100);
  Bar->setValue(0);
  return Bar;
}

// Ends a progress window's layout: the cancel button at the right; the window keeps the size of
// what it shows.
inline void AddCancelRow(QVBoxLayout* Layout, QPushButton* Cancel) {
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch();
  Buttons->addWidget(Cancel);
  Layout->addLayout(Buttons);
  Layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The estimated and remaining times and the progress of a run that has done Done of Total since
// Start; nothing when nothing is done yet.
inline void ShowStatusTimes(QLabel* Estimated, QLabel* Remaining, QProgressBar* Bar,
                            std::chrono::steady_clock::duration SinceStart, double Done,
                            double Total) {
  if (Done <= 0 || Total <= 0) return;
  const double Days = std::chrono::duration<double>(SinceStart).count() / 86400.0;
  Estimated->setText(QString::fromStdString(FormatDuration(Days * Total / Done)));
  Remaining->setText(QString::fromStdString(FormatDuration(Days * std::max(Total - Done, 0.0) / Done)));
  Bar->setValue(std::clamp(static_cast<int>(std::nearbyint(Done / Total * 100)), 0, 100));
}

// The controls of a response run's progress window: the time group, "Rays" with the ray number
// of the total, the progress bar, "Receivers" with the receiver number of the total, and the
// cancel row, laid out in Window.
struct TResponseStatusControls {
  QPushButton* CancelBtn = nullptr;
  QLabel* EstCalcTimeLabel = nullptr;
  QLabel* RemCalcTimeLabel = nullptr;
  QLabel* RayNumberLAbel = nullptr;
  QLabel* TotalRays = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* ReceiverLabel = nullptr;
  QLabel* TotalReceiversLabel = nullptr;
};
inline TResponseStatusControls AddResponseStatusControls(QWidget* Window) {
  TResponseStatusControls C;
  C.CancelBtn = new QPushButton("Cancel", Window);
  C.EstCalcTimeLabel = StatusValueLabel(Window);
  C.RemCalcTimeLabel = StatusValueLabel(Window);
  C.RayNumberLAbel = StatusValueLabel(Window);
  C.TotalRays = StatusValueLabel(Window);
  C.ProgressBar = StatusProgressBar(Window);
  C.ReceiverLabel = StatusValueLabel(Window);
  C.TotalReceiversLabel = StatusValueLabel(Window);
  auto* Layout = new QVBoxLayout(Window);
  Layout->addWidget(TimeStatusGroup(C.EstCalcTimeLabel, C.RemCalcTimeLabel, Window));
  Layout->addWidget(StatusGroup("Rays",
                                {{new QLabel("Ray number:", Window), C.RayNumberLAbel,
                                  new QLabel("of ", Window), C.TotalRays}},
                                Window));
  Layout->addWidget(C.ProgressBar);
  Layout->addWidget(StatusGroup("Receivers",
                                {{new QLabel("Receiver number:", Window), C.ReceiverLabel,
                                  new QLabel("of ", Window), C.TotalReceiversLabel}},
                                Window));
  AddCancelRow(Layout, C.CancelBtn);
  return C;
}

// Shows a progress window and lets it paint before the caller prepares its run on this thread,
// so that it is never seen as an empty frame.
inline void ShowStatusWindow(QWidget* Window) {
  Window->show();
  Window->raise();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The end of a run in the window that showed it: a completed run shows its full bar and no time
// left, and the caption says how the run ended.
inline void ShowStatusEnd(QWidget* Window, QLabel* Remaining, QProgressBar* Bar, bool Completed,
                          const QString& Caption) {
  if (Completed) {
    Bar->setValue(Bar->maximum());
    Remaining->setText(QString::fromStdString(FormatDuration(0)));
  }
  Window->setWindowTitle(Caption);
}

}  // namespace telvo
