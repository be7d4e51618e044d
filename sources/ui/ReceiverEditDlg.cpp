/*
 * Edits one receiver through text fields and two sliders, draws it as it changes, and stores it
 * when the frame closes. SetData must run first, because it picks the receiver that the other
 * methods work on. Changes then go to UpdatePosition, which builds a drawing record from the
 * fields and leaves the receiver's stored position alone. CloseQuery finally copies the fields
 * into the receiver and, for a new one, hands its ownership to ReceiverList.
 */
#include "sources/ui/ReceiverEditDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <numbers>

#include "core/MessageDlg.h"
#include "core/ui/QzrSpinEdit.h"
#include "jobs/JobList.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "sources/SourceEditing.h"
#include "sources/SourceLists.h"
#include "sources/ui/GetXYZOffsetForm.h"
#include "sources/ui/RelativeToPointAlignExpertForm.h"
#include "sources/ui/SourceEditView.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {

TReceiverEditDlg::TReceiverEditDlg(QWidget* Parent) : TSourceItemEditor(Parent) {
  setObjectName(QStringLiteral("TReceiverEditDlg"));
  setWindowTitle(QStringLiteral("Receiver editor"));
  auto* Grid = new QGridLayout(this);
  Grid->addWidget(new QLabel(QStringLiteral("Description"), this), 0, 0);
  DescriptionAdvEdit = new QLineEdit(this);
  Grid->addWidget(DescriptionAdvEdit, 0, 1, 1, 3);
  Grid->addWidget(NewPositionGroup(this), 1, 0, 1, 2);
  auto* View = new QGroupBox(QStringLiteral("3D OpenGL view"), this);
  auto* ViewGrid = new QGridLayout(View);
  AzimuthTrackBar = new QSlider(Qt::Horizontal, View);
  AzimuthTrackBar->setRange(-180, 180);
  ElevationTrackBar = new QSlider(Qt::Vertical, View);
  ElevationTrackBar->setRange(-90, 90);
  ViewGrid->addWidget(ElevationTrackBar, 0, 0, 2, 1);
  ViewGrid->addWidget(AzimuthTrackBar, 1, 1);
  RenderButton = new QPushButton(QStringLiteral("3D OpenGL view from receiver"), View);
  RenderButton->setToolTip(RenderButton->text());
  RenderButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
  ViewGrid->addWidget(RenderButton, 0, 1);
  connect(RenderButton, &QPushButton::clicked, this, [this] { RenderActionExecute(); });
  Grid->addWidget(View, 1, 2, 1, 2);
  for (QSlider* S : {AzimuthTrackBar, ElevationTrackBar})
    connect(S, &QSlider::valueChanged, this, [this] {
      if (!isUpdatingMultipleFields) UpdatePosition();
    });
  Z_UtilButton = new QPushButton(QStringLiteral("Align receiver coordinate"), this);
  Z_UtilButton->setToolTip(QStringLiteral("Align X, Y or Z relative to surfaces"));
  Z_UtilButton->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Z));
  // rowCount() is read before the widget is added, so each such call opens a new row: rows 0 and 1
  // are taken, giving 2 here, then 3 and 4 for the buttons below.
  Grid->addWidget(Z_UtilButton, Grid->rowCount(), 0, 1, 4);
  connect(Z_UtilButton, &QPushButton::clicked, this, [this] { AlignEditorCoordinateToSurface(*this, "receiver"); });
  AlignRelativeButton = new QPushButton(QStringLiteral("Align receiver relative to another source or receiver"), this);
  Grid->addWidget(AlignRelativeButton, Grid->rowCount(), 0, 1, 4);
  connect(AlignRelativeButton, &QPushButton::clicked, this, [this] {
    // The form deletes itself on closing, which clears this QPointer. FMessageHandle has to be set
    // before SetReceiverPositionObj, since choosing the item already sends a first position to the
    // handle.
    RelativeToPointAlignExpertForm = new TRelativeToPointAlignExpertForm(this);
    RelativeToPointAlignExpertForm->FMessageHandle = this;
    RelativeToPointAlignExpertForm->SetReceiverPositionObj(AReceiverPositionObj);
    RelativeToPointAlignExpertForm->ShowFor(this);
  });
  auto* Close = new QPushButton(QStringLiteral("Close"), this);
  Close->setShortcut(QKeySequence(Qt::Key_Return));
  Grid->addWidget(Close, Grid->rowCount(), 3);
  connect(Close, &QPushButton::clicked, this, [this] { CloseFrame(this); });
  resize(560, 260);
}

TReceiverEditDlg::~TReceiverEditDlg() = default;

int32_t TReceiverEditDlg::ItemNumber() const {
  return AReceiverPositionObj != nullptr ? AReceiverPositionObj->Number : 0;
}

// A new receiver is owned by FNewReceiver until closing, while an existing one stays with
// ReceiverList; AReceiverPositionObj merely points at either.
void TReceiverEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                               int32_t ReceiverNumber, bool AReceiverIsNew) {
  OwnerHandle = AOwnerHandle;
  _3DSourceHandle = A3dSourceHandle;
  ReceiverIsNew = AReceiverIsNew;
  if (ReceiverIsNew) {
    FNewReceiver = TNumberedItemObj::createNew<TReceiverPositionObj>(ReceiverNumber);
    AReceiverPositionObj = FNewReceiver.get();
  } else {
    AReceiverPositionObj = dynamic_cast<TReceiverPositionObj*>(ReceiverList->GetItemWithThisNumber(ReceiverNumber));
  }
  // With no such receiver the fields stay as they were; UpdatePosition and CloseQuery test for
  // null too, so the editor can still close and reports 0.
  if (AReceiverPositionObj == nullptr) return;
  DescriptionAdvEdit->setText(QString::fromStdString(AReceiverPositionObj->Description));
  ShowPositionInFields(AReceiverPositionObj->AbsPosition);
  setWindowTitle(QStringLiteral("Receiver editor, receiver: ") + QString::number(ReceiverNumber));
  UpdatePosition();
}

void TReceiverEditDlg::UpdatePosition() {
  // While several fields are being set together, a half-filled position must not be drawn.
  if (isUpdatingMultipleFields || AReceiverPositionObj == nullptr) return;
  TReceiverDrawInfo Info;
  Info.ReceiverNumber = AReceiverPositionObj->Number;
  Info._Description = AReceiverPositionObj->Description;
  Info.RelPosition = AbsToRel(FieldsPosition());
  // Both angles are turned round before conversion to radians: an azimuth slider at 0 gives 180
  // degrees (pi), at 180 gives 0, and an elevation slider at 30 gives -30 degrees.
  AnglesToVector(Info.Orientation, static_cast<float>((180 - AzimuthTrackBar->value()) * std::numbers::pi / 180),
                 static_cast<float>(-ElevationTrackBar->value() * std::numbers::pi / 180));
  ++PositionUpdates;
  if (_3DRenderSourceHandle) {
    // The walk-through takes a receiver as a point item numbered 0.
    TPointSourceDrawInfo Eye;
    Eye.SourceNumber = 0;
    Eye.RelPosition = Info.RelPosition;
    Eye.Orientation = Info.Orientation;
    _3DRenderSourceHandle->ViewFromPointItem(Eye);
  }
  if (_3DSourceHandle) _3DSourceHandle->EditReceiver(Info);
}

// Both paths return true: a refused question discards the edits but does not keep the editor open.
bool TReceiverEditDlg::CloseQuery() {
  if (ForceClose) return true;
  // Set before any question is asked, so a second close request meanwhile returns at once and
  // cannot store twice.
  ForceClose = true;
  CommitFocusedField();
  int32_t Reported = 0;
  if (AReceiverPositionObj != nullptr) {
    TReceiverPositionObj& R = *AReceiverPositionObj;
    const TPt3D Shown(PositionFields[0]->Value(), PositionFields[1]->Value(), PositionFields[2]->Value());
    bool Keep = true;
    try {
      // Only a moved receiver raises this question; a changed description alone leaves Keep true.
      // Without a job list the move is accepted unasked.
      if (UserValueDiffers(R.AbsPosition.x, Shown.x) || UserValueDiffers(R.AbsPosition.y, Shown.y) ||
          UserValueDiffers(R.AbsPosition.z, Shown.z)) {
        Keep = JobList == nullptr || JobList->ConfirmOverWriteReceiver(R.Number, false);
        if (Keep) NotifySourcesChanged();
      }
    } catch (const std::exception&) {
      // A failure while asking or notifying counts as a refusal, so no field is stored.
      Keep = false;
    }
    if (Keep) {
      R.Description = DescriptionAdvEdit->text().toStdString();
      AcceptUserLength(R.AbsPosition.x, Shown.x);
      AcceptUserLength(R.AbsPosition.y, Shown.y);
      AcceptUserLength(R.AbsPosition.z, Shown.z);
      if (!ReceiverIsNew) {
        // An existing receiver was already updated in place above. A new one needs a second
        // consent before it joins the list.
        Reported = R.Number;
      } else if (SourceList->ConfirmOverwriteCalcAndResultFiles(MultiResultKinds, 0, "Save new receiver ?",
                                                                TconfOvrWriteFiles::confOnFileErase) == mrYes) {
        // The text is copied so that the argument does not refer into the object being handed
        // over.
        const std::string Description = R.Description;
        ReceiverList->AddNumberedItem(Description, std::move(FNewReceiver));
        Reported = R.Number;
        NotifySourcesChanged();
      }
    }
  }
  // Frees a new receiver that was turned down. Reported was filled earlier because R may no longer
  // exist here.
  FNewReceiver.reset();
  // A Reported of 0 tells the owner that nothing was stored.
  if (OwnerHandle) OwnerHandle->ReceiverEditorClosed(Reported);
  return true;
}

}  // namespace telvo
