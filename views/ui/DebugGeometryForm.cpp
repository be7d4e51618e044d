/*
 * Shows the findings of the room geometry check beside a 3-D view of the room. The constructor
 * builds the window and its menu, runs the check once and lists each finding as text. Choosing a
 * finding parses that text back into up to two surface numbers, highlights them in the view and
 * lists their corners; clicking a corner line passes that corner on to the view. The menu actions
 * work on the same view, and those that can change its angles also renew the window title.
 */
#include "views/ui/DebugGeometryForm.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "views/GeometryCheck.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

TDebugGeometryForm::TDebugGeometryForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("DebugGeometryForm"));
  setWindowTitle(QString::fromStdString(FormName));
  // Closing the window deletes the form, so it must be created with new, and a pointer kept
  // elsewhere is invalid after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(454, 306);
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  Outer->setMenuBar(MainMenu1);
  auto* Top = new QHBoxLayout;
  Top->setSpacing(0);
  Outer->addLayout(Top, 1);
  _3DH = new T_3D(this);
  // The window is small: the findings' surfaces are only seen when the whole room is.
  _3DH->FitRoomAtFirstSize = true;
  _3DH->SetShowCoords(false);
  Top->addWidget(_3DH, 1);
  CornerListBox = new QListWidget(this);
  CornerListBox->setFixedWidth(89);
  // Clicking a corner line does not take the keyboard focus, so the arrow keys go on moving
  // through BugListBox if it had the focus.
  CornerListBox->setFocusPolicy(Qt::NoFocus);
  CornerListBox->setStyleSheet(QStringLiteral("color: red"));
  CornerListBox->hide();
  Top->addWidget(CornerListBox);
  BugListBox = new QListWidget(this);
  BugListBox->setFixedHeight(74);
  Outer->addWidget(BugListBox);

  QMenu* M = MainMenu1->addMenu(QStringLiteral("3D Geometry debugger"));
  // The moves and turns, then the zooms and the saved views.
  std::vector<TViewMenuItem> Items(ViewMoveMenuItems().begin(), ViewMoveMenuItems().end());
  // Items is a copy, so these four entries are added for this window only.
  Items.insert(Items.end(), {
      {"ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut},
      {"ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn},
      {"NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView},
      {"PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView},
  });
  for (const TViewMenuItem& I : Items) {
    QAction* A = AddNamedMenuItem(this, FActions, M, I.Name, I.Caption, I.Key);
    const TViewOperation Op = I.Operation;
    connect(A, &QAction::triggered, this, [this, Op] {
      _3DH->ChangeViewHere(Op);
      UpdateCaption();
    });
  }
  M->addSeparator();
  // Adds a checkable item and calls Then with the new state each time the user triggers it.
  // setChecked does not emit triggered, so Then does not run here: On must already agree with the
  // state of the view. Then is captured by value, since it is used long after the constructor has
  // returned.
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key,
                         bool On, auto&& Then) {
    QAction* A = AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
    A->setCheckable(true);
    A->setChecked(On);
    connect(A, &QAction::triggered, this, [A, Then] { Then(A->isChecked()); });
    return A;
  };
  Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S), _3DH->GetSmallSteps(),
        [this](bool On) { _3DH->SetSmallSteps(On); });
  Check("Projection", "Perspective", QKeySequence(Qt::Key_P), _3DH->GetProjection(), [this](bool On) {
    _3DH->SetProjection(On);
    _3DH->Repaint();
  });
  // The item below starts checked without running its handler, so the axes are switched on here.
  _3DH->SetXYZ(true);
  Check("Showcoordinatesystem", "Show coordinate system", QKeySequence(Qt::Key_X), true,
        [this](bool On) { _3DH->SetXYZ(On); });
  // The action has already changed state when this runs, so BugListBoxClick sees the new value: it
  // refills the list after switching on and leaves it hidden after switching off.
  Check("Showcornernumbers", "Show corner numbers", QKeySequence(Qt::Key_N), true, [this](bool On) {
    CornerListBox->setVisible(On);
    BugListBoxClick();
  });
  Check("Uniqueedges", "Unique Edges", QKeySequence(Qt::Key_E), _3DH->HighLightUniqueEdges(),
        [this](bool On) { _3DH->SetHighLightUniqueEdges(On); });
  Check("Modellingoptions", "Modelling options", QKeySequence(Qt::Key_M), false,
        [this](bool On) { _3DH->SetShowCoords(On); });
  M->addSeparator();
  // Adds a plain command. The title is renewed last, so that it shows the angles left by Do.
  const auto Item = [&](const char* Name, const char* Caption, const QKeySequence& Key, auto&& Do) {
    connect(AddNamedMenuItem(this, FActions, M, Name, Caption, Key), &QAction::triggered, this,
            [this, Do] {
              Do();
              _3DH->Repaint();
              UpdateCaption();
            });
  };
  Item("AddViewToList", "Add View to list", QKeySequence(Qt::Key_Insert), [this] { _3DH->UserAddViewParams(); });
  Item("Deleteviewfromlist1", "Delete view from list", QKeySequence(Qt::Key_Delete),
       [this] { _3DH->UserDeleteViewParams(); });
  Item("Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete),
       [this] { _3DH->ResetViewList(); });
  Item("MetaFileIt1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { _3DH->MetaFileIt(); });

  _3DH->UpdateRoomSpec();
  UpdateCaption();

  for (const std::string& F : CheckRoomGeometry()) BugListBox->addItem(QString::fromStdString(F));
  // Connected after the list is filled and before row 0 is selected, so that this selection
  // already highlights the first finding. The signal also follows the keyboard, but clicking the
  // current row again does not emit it.
  connect(BugListBox, &QListWidget::currentRowChanged, this, [this] { BugListBoxClick(); });
  connect(CornerListBox, &QListWidget::itemClicked, this, [this] { CornerListBoxClick(); });
  // The check must return at least one text, because item 0 is read without a test. The "no
  // errors" text is left unselected.
  if (BugListBox->item(0)->text().toStdString() != NoGeometryErrorsText) BugListBox->setCurrentRow(0);
}

void TDebugGeometryForm::UpdateCaption() {
  // Built from FormName each time, not from the present title, so the angles do not pile up.
  setWindowTitle(QString::fromStdString(FormName + _3DH->GetAnglesCaption()));
}

void TDebugGeometryForm::BugListBoxClick() {
  const QListWidgetItem* It = BugListBox->currentItem();
  // No row is current after a check without findings, yet the corner number item can still call
  // this method.
  if (It == nullptr) return;
  // The text of the row is the only link to the surfaces, so its wording must stay readable for
  // FindingSurfaces. A negative number means that there is no such surface.
  const TFindingSurfaces S = FindingSurfaces(It->text().toStdString());
  Number1 = S.Number1;
  Number2 = S.Number2;
  _3DH->HighLightedSurface1(Number1);
  _3DH->HighLightedSurface2(Number2);
  // Looked up by name, which must match the one given to Check in the constructor.
  const QAction* Show = Action(QStringLiteral("Showcornernumbers"));
  if (Show != nullptr && Show->isChecked()) {
    CornerListBox->clear();
    if (Number1 >= 0) _3DH->HighLightASurfacePoints1(Number1);
    if (Number2 >= 0) _3DH->HighLightASurfacePoints2(Number2);
    const QFontMetrics Fm(CornerListBox->font());
    int Widest = 0;
    for (const std::string& L : SurfaceCornerLines(Number1, Number2)) {
      CornerListBox->addItem(QString::fromStdString(L));
      Widest = std::max(Widest, Fm.horizontalAdvance(QString::fromStdString(L)));
    }
    // The margin is measured in the same font, so it grows with it: a widest line of 120 pixels
    // and a margin of 60 give a width of 180.
    CornerListBox->setFixedWidth(Widest + Fm.horizontalAdvance(QStringLiteral("XYZ12345")));
    CornerListBox->show();
  }
  _3DH->Repaint();
  update();
}

void TDebugGeometryForm::CornerListBoxClick() {
  std::vector<std::string> Lines;
  for (int i = 0; i < CornerListBox->count(); ++i) Lines.push_back(CornerListBox->item(i)->text().toStdString());
  // The row counts within Lines, so the lines must be passed complete and in list order.
  const TCornerPick P = PickCornerLine(Lines, CornerListBox->currentRow());
  _3DH->ChangeBluePoint(P.Surface, P.Corner);
}

void TDebugGeometryForm::PrintForm() { _3DH->GPrint(); }

}  // namespace telvo
