#pragma once
// The source and receiver list window on a copy of an example room (one of examples/, opened as
// the program opens it), with the helpers the window tests share.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/ReceiverEditDlg.h"
#include "sources/ui/SourceListDlg.h"
#include "testsupport/TestSupport.h"

namespace telvo {

namespace fs = std::filesystem;

class SourceListDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR", ".PcJ", ".Pck", ".Mat"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / (RoomName() + std::string(Ext)), Dir / (RoomName() + std::string(Ext)));
    PrepareRoom();
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    RoomBaseName = Dir / RoomName();
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
    Rec->Messages.clear();
    Dlg = new TSourceListDlg;
    Dlg->resize(1000, 380);
    Dlg->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    if (Dlg) Dlg->close();
    Settle();
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
    SetupStrings.DirectivityDirectory = SavedDirectory;
  }

  virtual std::string RoomName() const { return "BalconyHall"; }
  // Changes the copied room before it is opened.
  virtual void PrepareRoom() {}
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  TPointSourceEditDlg* PointEditor() { return dynamic_cast<TPointSourceEditDlg*>(Dlg->Editor()); }
  TReceiverEditDlg* ReceiverEditor() { return dynamic_cast<TReceiverEditDlg*>(Dlg->Editor()); }
  void CloseEditor() {
    ASSERT_NE(Dlg->Editor(), nullptr);
    Dlg->Editor()->close();
    Settle();
  }
  // Types Text into a field as the user does: everything selected, then the keys.
  static void Type(QLineEdit* Field, const QString& Text) {
    Field->setFocus();
    Field->selectAll();
    QTest::keyClicks(Field, Text);
  }
  void SelectSource(int32_t Number) {
    Dlg->ActivateGrid(Dlg->SourceAdvStringGrid);
    Dlg->SourceAdvStringGrid->setCurrentCell(Dlg->SourceAdvStringGrid->rowCount() - 1, 0);
    for (int r = 0; r < Dlg->SourceAdvStringGrid->rowCount(); ++r)
      if (Dlg->SourceAdvStringGrid->item(r, 0)->text().toInt() == Number) Dlg->SourceAdvStringGrid->setCurrentCell(r, 0);
  }
  void Shot(QWidget* W, const char* Name) {
    const QByteArray Folder = qgetenv("TELVO_SHOT_DIR");
    if (Folder.isEmpty()) return;
    W->grab().save(QString::fromUtf8(Folder) + QStringLiteral("/") + QString::fromLatin1(Name));
  }
  void MakeFile(TFiles Kind, int Number) { std::ofstream(RoomFileNameOfKind(Kind, Number)) << "x"; }

  testing::TTempFolder Dir{"telvo-sourcelist"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  const std::string SavedDirectory = SetupStrings.DirectivityDirectory;
  QPointer<TSourceListDlg> Dlg;
};

// Runs Act on the next modal dialog of type T as soon as it shows.
template <typename T, typename F>
void OnNextModal(F Act) {
  QTimer::singleShot(0, [Act] {
    if (auto* W = qobject_cast<T*>(QApplication::activeModalWidget())) Act(W);
  });
}

}  // namespace telvo
