#pragma once
// T_3DMatForm ("3D Materials"): the companion of the materials table, one plain 3-D room view
// with a menu to turn, move and zoom it. A surface picked in the view goes to the table, which
// makes its row current; the table tells the window which surface to highlight and which
// surfaces to show.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QAction;
class QMenuBar;

namespace telvo {

class T_3D;

class T_3DMatForm : public QWidget {
  Q_OBJECT

 public:
  explicit T_3DMatForm(QWidget* Parent = nullptr);

  T_3D& View() { return *_3DH; }
  // The first part of the caption; the view's angles and draw method follow it.
  void SetFormName(const std::string& Value);
  const std::string& FormName() const { return FFormName; }
  QAction* Action(const QString& ObjectName) const;

  // The table's messages. BringToFront takes the upper half of the main window's free area and
  // answers 1 (the table knows by it that the window is there).
  int BringToFront();
  void HighlightSurface(int32_t Surface);
  // 0 all, 1 interior, 2 exterior surfaces; switches the view's layer filter off.
  void InteriorExteriorMode(int Mode);
  void UseLayers(bool On);
  void PrintForm();

  // Gets the internal number of a surface picked in the view.
  std::function<void(int32_t Surface)> OnSurfacePicked;

 private:
  void UpdateCaption();

  T_3D* _3DH = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  std::string FFormName;
  std::map<QString, QAction*> FActions;
};

}  // namespace telvo
