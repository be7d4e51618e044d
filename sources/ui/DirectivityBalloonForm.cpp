/*
 * Wraps a T_3DDirectivity view in a window with a band list, a range list and a menu of view
 * commands, and finds or creates such a window for a given file. Choices go into the view first;
 * the caption, and after a band command the band list too, is then set from what the view reports.
 * View changes by menu, mouse or wheel end in SetCaption(), so the title follows the view.
 * ShowDirectivityBalloon() loads a new window before it shows it.
 */
#include "sources/ui/DirectivityBalloonForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "room/RoomData.h"
#include "setup/ProgramSetup.h"
#include "sources/ui/DirectivityBalloon.h"
#include "sources/ui/EditorFrames.h"

namespace telvo {

T_3DDirectivityForm::T_3DDirectivityForm(QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Main = new QHBoxLayout(this);
  Menu = new QMenuBar(this);
  Main->setMenuBar(Menu);
  View = new T_3DDirectivity(this);
  Main->addWidget(View, 1);
  auto* Side = new QVBoxLayout;
  Side->addWidget(new QLabel(QStringLiteral("Frequency"), this));
  BandComboBox = new QComboBox(this);
  // Entry 0 is band 1, so a list index is the band minus one, here and wherever the list is set.
  for (int b = 1; b <= 8; ++b) BandComboBox->addItem(QString::number(OctaveBandFrequencies[b]) + QStringLiteral(" Hz"));
  BandComboBox->setCurrentIndex(View->CurrentBand() - 1);
  Side->addWidget(BandComboBox);
  Side->addWidget(new QLabel(QStringLiteral("Max. Range"), this));
  RangeComboBox = new QComboBox(this);
  for (int i = 1; i <= 15; ++i) RangeComboBox->addItem(QString::number(10 * i) + QStringLiteral(" dB"));
  // The list runs from 10 to 150 dB in steps of 10, so a range of 40 dB gives index (40 - 10) / 10
  // = 3, the entry "40 dB".
  RangeComboBox->setCurrentIndex(static_cast<int>(std::nearbyint((View->MaxRange() - 10) / 10)));
  Side->addWidget(RangeComboBox);
  Side->addStretch(1);
  Main->addLayout(Side);
  // activated comes only from a choice by the user, so the setCurrentIndex() calls of the band
  // commands below do not come back here and set the band a second time.
  connect(BandComboBox, &QComboBox::activated, this, [this](int i) {
    View->SetCurrentBand(i + 1);
    SetCaption();
  });
  connect(RangeComboBox, &QComboBox::activated, this, [this](int i) { View->SetMaxRange(static_cast<float>(10 * (i + 1))); });
  connect(View, &T_3DDirectivity::DirectivityViewChanged, this, [this] { SetCaption(); });

  QMenu* M = Menu->addMenu(QStringLiteral("3D_Directivity"));
  const auto Add = [this, M](const char* Text, const QKeySequence& Key, auto Do) {
    QAction* A = M->addAction(QString::fromLatin1(Text));
    A->setShortcut(Key);
    A->setShortcutContext(Qt::WindowShortcut);
    connect(A, &QAction::triggered, this, [this, Do] {
      Do();
      SetCaption();
    });
    return A;
  };
  const auto Op = [this](TDirectivityViewOperation O) { return [this, O] { View->ChangeView(O); }; };
  Add("Left", QKeySequence(Qt::ALT | Qt::Key_Left), Op(cv_D_MoveLeft));
  Add("Right", QKeySequence(Qt::ALT | Qt::Key_Right), Op(cv_D_MoveRight));
  Add("Up", QKeySequence(Qt::ALT | Qt::Key_Up), Op(cv_D_MoveUp));
  Add("Down", QKeySequence(Qt::ALT | Qt::Key_Down), Op(cv_D_MoveDown));
  Add("Rotate Left", QKeySequence(Qt::CTRL | Qt::Key_Left), Op(cv_D_RotateLeft));
  Add("Rotate Right", QKeySequence(Qt::CTRL | Qt::Key_Right), Op(cv_D_RotateRight));
  Add("Rotate Up", QKeySequence(Qt::CTRL | Qt::Key_Up), Op(cv_D_RotateUp));
  Add("Rotate Down", QKeySequence(Qt::CTRL | Qt::Key_Down), Op(cv_D_RotateDown));
  // Sets a projection along with the view and then brings the tick of the Projection item in line
  // with it. The item is looked up when the command runs, because it is added to the menu only
  // further down. setChecked() emits toggled only on a real change, which then just sets the same
  // projection again.
  const auto Fixed = [this](TDirectivityViewOperation O, bool Perspective) {
    return [this, O, Perspective] {
      View->SetProjection(Perspective);
      View->ChangeView(O);
      Action(QStringLiteral("Projection"))->setChecked(View->Projection());
    };
  };
  Add("(A,E)=(30,30) view", QKeySequence(Qt::Key_3), Fixed(cv_3030, true));
  Add("Front view", QKeySequence(Qt::Key_F), Fixed(cv_D_Front, false));
  Add("Top view", QKeySequence(Qt::Key_T), Fixed(cv_D_Top, false));
  Add("Side", QKeySequence(Qt::Key_D), Fixed(cv_D_Side, false));
  Add("Toggle views", QKeySequence(Qt::Key_Space), Op(cv_ToggleView));
  Add("Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), Op(cv_D_ZoomOut));
  Add("Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), Op(cv_D_ZoomIn));
  // The work hangs on toggled and the command's own function stays empty, so setChecked() from
  // code has the same effect as the menu.
  QAction* Small = Add("Small steps", QKeySequence(Qt::Key_S), [] {});
  Small->setCheckable(true);
  connect(Small, &QAction::toggled, this, [this](bool On) { View->SetSmallSteps(On); });
  QAction* Projection = Add("Projection", QKeySequence(Qt::Key_P), [] {});
  Projection->setCheckable(true);
  connect(Projection, &QAction::toggled, this, [this](bool On) { View->SetProjection(On); });
  Add("Next Frequency Band", QKeySequence(Qt::Key_Right), [this] {
    View->IncFreq();
    BandComboBox->setCurrentIndex(View->CurrentBand() - 1);
  });
  Add("Previous Frequency Band", QKeySequence(Qt::Key_Left), [this] {
    View->DecFreq();
    BandComboBox->setCurrentIndex(View->CurrentBand() - 1);
  });
  Add("Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { View->MetaFileIt(); });
  // Puts the actions on the window itself as well: Action() searches the window's list, and the
  // Fixed commands rely on finding "Projection" there.
  for (QAction* A : M->actions()) addAction(A);

  const int SideWidth = 130;
  if (SetupParameters.UseUserSpecMDIDimensions && SetupParameters.UserSpecMDIWidth > 0)
    resize(SetupParameters.UserSpecMDIWidth + SideWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(640 + SideWidth, 560);
}

T_3DDirectivityForm::~T_3DDirectivityForm() = default;

QAction* T_3DDirectivityForm::Action(const QString& Text) const {
  for (QAction* A : actions())
    if (A->text() == Text) return A;
  return nullptr;
}

bool T_3DDirectivityForm::LoadDirectivityFile(const std::string& AFileName) {
  FileName = AFileName;
  if (!View->LoadDirectivityFile(AFileName)) {
    // With WA_DeleteOnClose set, closing also schedules the deletion of this window, so after
    // false the caller must let go of the pointer.
    close();
    return false;
  }
  SetCaption();
  return true;
}

void T_3DDirectivityForm::SetCaption() {
  setWindowTitle(QFileInfo(QString::fromStdString(FileName)).fileName() + QStringLiteral(" at ") +
                 QString::fromStdString(View->GetFrequencyCaption() + View->GetAnglesCaption()));
}

void T_3DDirectivityForm::wheelEvent(QWheelEvent* Event) {
  View->ChangeView(Event->angleDelta().y() > 0 ? cv_D_ZoomIn : cv_D_ZoomOut);
  SetCaption();
}

bool T_3DDirectivityForm::PrintForm(const std::string& PdfFileName) {
  return View->GPrint(windowTitle().toStdString(), PdfFileName);
}

// A window is reused only when its stored name matches apart from case and its view has AllowDraw
// set; the same file under a differently written path opens a second window. Loading comes before
// showing, so a file that fails never puts up an empty window.
T_3DDirectivityForm* ShowDirectivityBalloon(const std::string& FileName, QWidget* Owner) {
  // Open balloons stand on their own or inside the main window's child area.
  for (QWidget* W : QApplication::allWidgets())
    if (auto* F = qobject_cast<T_3DDirectivityForm*>(W))
      if (AsciiLowerCase(F->FileName) == AsciiLowerCase(FileName) && F->View->AllowDraw) {
        BringFrameToFront(F);
        return F;
      }
  auto* F = new T_3DDirectivityForm(Owner);
  if (!F->LoadDirectivityFile(FileName)) return nullptr;
  ShowAsChildOf(Owner, F);
  return F;
}

}  // namespace telvo
