#pragma once
// What the calculation's progress windows are built of: value labels that start as "*" and group
// boxes holding rows of widgets side by side.

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <vector>

namespace telvo {

inline QLabel* StatusValueLabel(QWidget* Parent) { return new QLabel("*", Parent); }

inline QGroupBox* StatusGroup(const char* Caption, const std::vector<std::vector<QWidget*>>& Rows,
                              QWidget* Parent) {
  auto* Box = new QGroupBox(Caption, Parent);
  auto* Grid = new QGridLayout(Box);
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(Rows[r].size()); ++c) Grid->addWidget(Rows[r][c], r, c);
  return Box;
}

}  // namespace telvo
