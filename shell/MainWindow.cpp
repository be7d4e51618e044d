#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <fmt/format.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <system_error>

#include "assignment/RoomArchive.h"
#include "assignment/RoomFiles.h"
#include "auralisation/CreateFilteredHRTF.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "core/ui/MdiArrangement.h"
#include "core/ui/MessageDialogs.h"
#include "core/ui/UiHelpers.h"
#include "geometry/ui/GeometryDebugWindow.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "gridmaps/ui/GridMatrixView.h"
#include "gridmaps/ui/GridView.h"
#include "jobs/ui/PointResponseWindow.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "results/ui/ParametersWindow.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/ExternalPrograms.h"
#include "measurement/ui/ShowWaveForm.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/GifFilm.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceFiles.h"
#include "sources/ui/SourceEditView.h"
#include "shell/BugWindow.h"
#include "shell/InstanceHandOver.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "shell/StartUp.h"
#include "views/ui/SourceReceiverWindow.h"
#include "optimisation/sourcepower/ui/SourcePowerEstimateForm.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

TMainForm* TheMainForm = nullptr;
// The housekeeping hooks installed before the main window.
TSourceFileWindowHooks PreviousWindowHooks;
TGeometryDebugSinkFactory PreviousDebugSinkFactory;

std::string& TheNoticeFileAddress() {
  static std::string Url;
  return Url;
}

// The version the notice file announces as never newer.
constexpr const char* NoNewerVersionNotice = "-13532";
// The free disk space below which the warning shows: 5 GiB.
constexpr int64_t LowDiskSpaceLimit = 5368709120LL;

// Tool tips of the whole program stay 7 s: a widget that shows its own tip gets that duration
// unless it has one of its own.
class THintHidePause : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::ToolTip)
      if (auto* W = qobject_cast<QWidget*>(Watched); W && W->toolTipDuration() < 0)
        W->setToolTipDuration(TMainForm::HintHidePause);
    return false;
  }
};

// When a dialog closes and no window takes the activation back (as without a window manager),
// the main window takes it and its active child window the keys, or the child's one-key commands
// would do nothing until a click into it.
class TFocusAfterDialog : public QObject {
 public:
  explicit TFocusAfterDialog(TMainForm* AMain) : QObject(AMain), Main(AMain) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Hide)
      if (auto* Dialog = qobject_cast<QDialog*>(Watched); Dialog != nullptr && Dialog->isWindow())
        QTimer::singleShot(0, Main, [Main = Main] {
          if (QApplication::activeModalWidget() != nullptr || QApplication::activeWindow() != nullptr ||
              !Main->isVisible())
            return;
          QMdiSubWindow* Sub = Main->MdiArea->activeSubWindow();
          if (Sub == nullptr || Sub->widget() == nullptr) return;
          Main->activateWindow();
          QWidget* Last = Sub->widget()->focusWidget();
          (Last != nullptr && Last->isVisible() ? Last : Sub->widget())->setFocus(Qt::ActiveWindowFocusReason);
        });
    return false;
  }

 private:
  TMainForm* Main;
};

std::vector<std::string> ReadLines(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return SplitLines({std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()});
}

bool WriteWholeFile(const std::string& FileName, const std::string& Text) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  Out.close();
  return Out.good();
}

// "Desc|*.a;*.b|Desc2|*.c" as Qt's name filters; every pattern in its own, lower and upper case,
// as file names on this system keep their case.
QStringList QtNameFilters(const std::string& Filter) {
  QStringList Result;
  const QStringList Parts = QString::fromStdString(Filter).split(u'|');
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Patterns;
    for (const QString& P : Parts[I + 1].split(u';', Qt::SkipEmptyParts))
      for (const QString& V : {P, P.toLower(), P.toUpper()})
        if (!Patterns.contains(V)) Patterns << V;
    Result << Parts[I] + QStringLiteral(" (") + Patterns.join(u' ') + QStringLiteral(")");
  }
  return Result;
}

QColor Mix(double Fraction) {
  const auto Channel = [Fraction](int Top, int Bottom) {
    return static_cast<int>(std::nearbyint(Top - Fraction * (Top - Bottom)));
  };
  return QColor(Channel(255, 96), Channel(255, 153), Channel(255, 209));
}

}  // namespace

TMainForm* MainForm() { return TheMainForm; }

void SetNoticeFileAddress(const std::string& Url) { TheNoticeFileAddress() = Url; }
const std::string& NoticeFileAddress() { return TheNoticeFileAddress(); }

std::string NoticeFileName() { return GetCommonDataFolder() + "/MenusEx2.ujx"; }

std::string VersionMarkerFileName() {
  // fmt writes a point whatever the locale.
  return GetCommonDataFolder() + "/TELVO.Version" + fmt::format("{:.3f}", ProgramVersion);
}

std::string WelcomeMarkerFileName() {
  return GetCommonDataFolder() + "/WelcomeDialogShownOnce.txt";
}

// ---- TMDIClient ---------------------------------------------------------------------------------

TMDIClient::TMDIClient(QWidget* Parent) : QMdiArea(Parent) {
  setObjectName(QStringLiteral("MDIClient"));
  // A child that closes (a dialog of the room) gives the front back to the window that was
  // active before it; in creation order the room's 3-D view, the oldest, came forward every time.
  setActivationOrder(QMdiArea::ActivationHistoryOrder);
  // The background follows the visible part: scrolling paints it anew.
  const auto Repaint = [this] { viewport()->update(); };
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, Repaint);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, Repaint);
}

TMDIClient::~TMDIClient() = default;

void TMDIClient::PaintBackground(QPainter& Painter, int Width, int Height) const {
  if (!FLogoLoaded) {
    FLogoLoaded = true;
    const std::string File =
        platform::ResolveFileName(platform::ProgramDataFolder() + "TelvoLogo_r096g153b209.bmp");
    auto Logo = std::make_unique<QPixmap>();
    if (platform::FileExistsCI(File) && Logo->load(QString::fromStdString(File)))
      FLogo = std::move(Logo);
  }
  const int W = FLogo ? FLogo->width() : 0;
  const int H = FLogo ? FLogo->height() : 0;
  const int T = std::max(0, Height - H);
  const double h = T == 0 ? 1.0 : T / 255.0;
  for (int i = 0; i <= 255; ++i) {
    const int Top = static_cast<int>(std::nearbyint(i * h));
    const int Bottom = static_cast<int>(std::nearbyint((i + 1) * h));
    if (Bottom <= Top) continue;
    Painter.fillRect(0, Top, Width, Bottom - Top, Mix(std::sin(i * std::numbers::pi / 2 / 255)));
  }
  Painter.fillRect(W, T, Width - W, Height - T, QColor(96, 153, 209));
  if (FLogo) Painter.drawPixmap(0, T, *FLogo);
}

void TMDIClient::paintEvent(QPaintEvent*) {
  QPainter Painter(viewport());
  PaintBackground(Painter, viewport()->width(), viewport()->height());
}

// ---- TMainForm ----------------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  TheMainForm = this;
  setObjectName(QStringLiteral("MainForm"));
  InstallQtMessagePump();
  InitGUIColors();

  MdiArea = new TMDIClient(this);
  setCentralWidget(MdiArea);
  GiveActiveChildTheSharedKeys(MdiArea);
  Actions.Create(this);
  Runs = new TRunBracketing(MdiArea, Actions, this);
  // Qt lays the tool bar out to its visible buttons by itself.
  Runs->AdjustToolBarWidth = [] {};
  InstanceLauncher = [](const std::vector<std::string>& Argv) {
    return platform::StartDetachedProcess(Argv);
  };
  MRUFiles = new TMRUFiles(this);
  MRUFiles->OnClick = [this](TMRUFiles*, const std::string& FileName) { MRUFilesClick(FileName); };
  Bugs = new TBugWindowHost(this);
  Bugs->OnCreated = [this] { Actions.BugWindow->setVisible(true); };
  Rooms = std::make_unique<TRoomAssignment>(*this);
  BytesTimer = new QTimer(this);
  GIFTimer = new QTimer(this);
  BuildMenus();

  // The window messages of other windows arrive as queued calls.
  connect(this, &TMainForm::SouToSouFinished, this, &TMainForm::HandleSouToSouFinished,
          Qt::QueuedConnection);
  connect(this, &TMainForm::OpenMeasuredResponse, this, &TMainForm::HandleOpenMeasuredResponse,
          Qt::QueuedConnection);

  // The housekeeping of the room's files refreshes the job windows, and a job's result windows
  // close before its files go.
  TSourceFileWindowHooks Hooks;
  Hooks.UpdateJobForm = [this] { UpDateJobForm(); };
  // The source-to-source matrix windows go with their file.
  Hooks.CloseMatrixWindow = [] {
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Matrix = qobject_cast<T_3DGridMatrixView*>(W)) {
        if (auto* Sub = qobject_cast<QMdiSubWindow*>(Matrix->parentWidget()))
          Sub->close();
        else
          Matrix->close();
      }
  };
  // The notice that sources or receivers changed goes to every open window that draws them.
  Hooks.SourcesChanged = [] {
    for (QWidget* W : QApplication::allWidgets())
      if (auto* View = qobject_cast<T_3DSourceView*>(W)) View->SourcesChanged();
      else if (auto* Edit = qobject_cast<T_3DSourceEditView*>(W)) Edit->SourcesChanged();
  };
  // Windows that hold the room's files let go of them: they close without asking.
  Hooks.ReleaseFiles = [] {
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Estimate = qobject_cast<TSourcePowerEstimateForm*>(W)) Estimate->ReleaseFiles();
  };
  PreviousWindowHooks = SetSourceFileWindowHooks(std::move(Hooks));
  // The user's Debug statements in a geometry file open a debug window among the child windows.
  PreviousDebugSinkFactory = SetGeometryDebugSinkFactory(GeometryDebugWindowFactory(MdiArea));
  SetJobFilesErasedHandler([](int JobNo) {
    for (QWidget* W : QApplication::allWidgets()) {
      if (auto* Point = qobject_cast<TPointRespForm*>(W)) Point->JobFilesErased(JobNo);
      if (auto* Multi = qobject_cast<TParameters*>(W)) Multi->WMJobFilesErased(JobNo);
      if (auto* Grid = qobject_cast<T_3DGridView*>(W)) Grid->WMJobFilesErased(JobNo);
      if (auto* Direct = qobject_cast<T_3DSPL_Form*>(W)) Direct->WMJobFilesErased(JobNo);
      if (auto* Estimate = qobject_cast<TSourcePowerEstimateForm*>(W)) Estimate->ReleaseFiles();
    }
  });

  FormCreate();
}

TMainForm::~TMainForm() {
  // The child windows go first, while the room and the run count that they report to as they
  // end are whole (a window left open at the end, a room's or not, ends its run then).
  QList<QPointer<QMdiSubWindow>> Children;
  for (QMdiSubWindow* Sub : MdiArea->subWindowList()) Children.push_back(Sub);
  for (const QPointer<QMdiSubWindow>& Sub : Children) delete Sub.data();
  SetJobFilesErasedHandler(nullptr);
  SetSourceFileWindowHooks(std::move(PreviousWindowHooks));
  SetGeometryDebugSinkFactory(std::move(PreviousDebugSinkFactory));
  if (TInstanceHandOver* HandOver = ProgramHandOver()) HandOver->OnHandOver = nullptr;
  // The room goes before the record that the room model restores.
  Rooms.reset();
  ViewList = nullptr;
  FViewList.reset();
  if (RoomData == FRoomData.get()) RoomData = nullptr;
  FRoomData.reset();
  if (TheMainForm == this) TheMainForm = nullptr;
}

void TMainForm::FormCreate() {
  FViewList = std::make_unique<TViewList>();
  ViewList = FViewList.get();
  RoomAssigned = false;

  LoadNoticeFile();

  BytesTimer->setInterval(10000);
  connect(BytesTimer, &QTimer::timeout, this, &TMainForm::BytesTimerTimer);
  BytesTimer->start();

  if (TInstanceHandOver* HandOver = ProgramHandOver())
    HandOver->OnHandOver = [this](const std::string& RoomFile) { ToFront(RoomFile); };

  Actions.UpdateInfoAction->setEnabled(false);
  Actions.UpdateInfoAction->setVisible(true);
  Actions.UpdateInfoAction->setToolTip(QStringLiteral("TELVO is up to date"));

  AcceptDrag = true;
  Runs->LastNoRunStartTime = {};
  StartTime = {};
  LastShowWave = std::chrono::system_clock::now() - std::chrono::minutes(10);

  if (!platform::FileExistsCI(VersionMarkerFileName())) WriteWholeFile(VersionMarkerFileName(), "");

  const std::string ProgramFolder = platform::ProgramFolder();
  if (!platform::FileExistsCI(ProgramFolder + "Glidwin.exe") &&
      !platform::FileExistsCI(ProgramFolder + "Glidwin")) {
    Actions.OpenGifEditAction->setVisible(false);
    Actions.OpenGifEditAction->setEnabled(false);
  }
  StartGifFilm();
  FirstActivation = true;
  qApp->installEventFilter(new THintHidePause(this));
  qApp->installEventFilter(new TFocusAfterDialog(this));

  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    setGeometry(Screen->availableGeometry());
    ViewScreenWidth = Screen->geometry().width();
  }

  OpenRoomDialogInitialDir = SetupStrings.RoomDirectory;
  OpenDXFDialogInitialDir = SetupStrings.RoomDirectory;
  LoadProgramRecentFiles(*MRUFiles);
  if (MRUFiles->Count() > 0) {
    const std::string Folder = fs::path(MRUFiles->Files().front()).parent_path().string();
    OpenRoomDialogInitialDir = Folder;
    OpenDXFDialogInitialDir = Folder;
  }
  // Not yet: the help viewer of the program (the help hook and "TelvoHelp.chm").
  ManualIsLoaded = false;

  FRoomData = std::make_unique<TRoomData>();
  RoomData = FRoomData.get();
  DisableControls();
  Status("");
  FormActivate();
}

void TMainForm::LoadNoticeFile() {
  const std::string FileName = NoticeFileName();
  std::error_code Ec;
  bool Fetch = !fs::exists(FileName, Ec);
  if (!Fetch) {
    const auto Age = std::chrono::system_clock::now() - FileDateTime(FileName);
    Fetch = std::chrono::floor<std::chrono::days>(Age).count() >= 6;
  }
  if (Fetch) {
    bool Fetched = false;
    try {
      std::string Response;
      if (!NoticeFileAddress().empty() && HttpGetText(NoticeFileAddress(), Response))
        Fetched = WriteWholeFile(FileName, Response);
    } catch (const std::exception& E) {
      SendTextToMainForm(std::string("Notice file: ") + E.what());
    }
    if (!Fetched) {
      // Kept as it is, but dated now: the next fetch is tried in six days.
      if (fs::exists(FileName, Ec)) {
        std::ifstream In(FileName, std::ios::binary);
        const std::string Text{std::istreambuf_iterator<char>(In),
                               std::istreambuf_iterator<char>()};
        In.close();
        WriteWholeFile(FileName, Text);
      } else {
        WriteWholeFile(FileName, std::string(NoNewerVersionNotice) + "\r\n");
      }
    }
  }
  KillStringList = ReadLines(FileName);
}

void TMainForm::FormActivate() {
  if (FActivating) return;
  // Run by showEvent once the window is on the screen.
  if (FirstActivation && !isVisible()) return;
  FActivating = true;
  if (FirstActivation) {
    if (TInstanceHandOver* HandOver = ProgramHandOver())
      HandOver->OnHandOver = [this](const std::string& RoomFile) { ToFront(RoomFile); };
    if (TInstanceHandOver* HandOver = ProgramHandOver())
      HandOver->OnRejectedStart = [](const std::string& Name) {
        ShowMessageDlg(InvalidRoomFileMessage(Name), TMsgDlgType::mtError, mbOK);
      };
    ShowWelcome();
    ReadNotice();
    FirstActivation = false;
    ProcessPendingMessages();
    CreateDefaultHRTFFilters();
    Status("");
    ProcessPendingMessages();
    // The guide that the welcome opened came up before the HRTF progress window and the room's
    // views, which the window manager put above it: it goes back to the front once they are up.
    QTimer::singleShot(0, this, [] { RaiseGuideWindow(); });
  }
  if (UpdateCheckPending) {
    UpdateCheckPending = false;
    CheckForUpdates(false);
  }
  FActivating = false;
}

void TMainForm::ShowWelcome() {
  const std::string Marker = WelcomeMarkerFileName();
  if (platform::FileExistsCI(Marker)) return;
  const std::string Sep = "\n\r";
  ShowMessageDlg(
      "To learn using Telvo please refer to the Telvo Quick Start Guide." + Sep + Sep +
          "   ● To open the Quick Start Guide from inside Telvo press Ctrl+F1, or use the Help "
          "menu" + Sep +
          "   ● It says what Telvo does today and how to calculate an example room; no manual, "
          "context help or instruction videos come with this version" + Sep + Sep +
          "(for this once the Quick Start Guide will open automatically when you press OK)",
      TMsgDlgType::mtInformation, mbOK);
  Quickstartguide1Click();
  WriteWholeFile(Marker, "Dialog was displayed on: " +
                             DateTimeText(std::chrono::system_clock::now()) + "\r\n");
}

void TMainForm::ReadNotice() {
  if (!KillStringList.empty()) {
    std::string Line = KillStringList.front();
    const std::string First = ExtractWord(1, Line, MakeCharSet(" "));
    int Version = 0;
    const auto [End, Error] = std::from_chars(First.data(), First.data() + First.size(), Version);
    if (Error == std::errc() && End == First.data() + First.size() && !First.empty() &&
        Version > static_cast<int>(ProgramMajorVersion)) {
      const TCharSet Quote = MakeCharSet("\"");
      MajorNewVersionBroadCastWebAddress = CutDelimitedText(Line, Quote, 1);
      Actions.UpdateInfoAction->setEnabled(true);
      Actions.UpdateInfoAction->setVisible(true);
      Actions.UpdateInfoAction->setToolTip(
          QString::fromStdString(CutDelimitedText(Line, Quote, 1)));
    }
  }
  KillStringList.clear();
}

void TMainForm::CreateDefaultHRTFFilters() {
  const std::string D = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  if (D.empty() || !platform::DirectoryExistsCI(D)) return;
  struct TRow {
    const char* Target;
    const char* Source;
    const char* StatusText;
    bool Enhancement;
    float MFactor;
    bool DiffuseField;
    const char* Missing;
  };
  static const TRow Rows[] = {
      {"Subject_021Res10deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256",
       "Subject_021Res10deg.ascii_hrtf",
       "Creating default HRTF filter 10 degrees resolution - please wait...............", true, 3,
       true, "  cannot create default 10° HRTF filter."},
      {"Subject_021Res5deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256",
       "Subject_021Res5deg.ascii_hrtf",
       "Creating default HRTF filter 5 degrees resolution - please wait...............", true, 3,
       true, "  cannot create default 5° HRTF filter."},
      {"unity_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF1", "unity.ascii_hrtf",
       "Creating default unity HRTF  - please wait...............", false, 0, false,
       "  cannot create default unity HRTF filter."},
  };
  // Writing the sets takes seconds at the first start: a progress window shows each set's
  // responses as they are written.
  constexpr int Steps = 1000;
  std::unique_ptr<QProgressDialog> Progress;
  for (std::size_t I = 0; I < std::size(Rows); ++I) {
    const TRow& R = Rows[I];
    if (platform::FileExistsCI(D + "/" + R.Target + ".hrtfEx3")) continue;
    const std::string Source = D + "/" + R.Source;
    if (!platform::FileExistsCI(Source)) {
      ShowMessageDlg("Unable to locate the file: " + Source + "\n\r" + R.Missing + "\n\r" +
                         "  try creating it from the 'Tools|Create filtered HRTF menu.",
                     TMsgDlgType::mtError, mbOK);
    } else {
      Status(R.StatusText);
      if (!Progress) {
        Progress = std::make_unique<QProgressDialog>(this);
        Progress->setObjectName(QStringLiteral("HRTFProgress"));
        Progress->setWindowTitle(QStringLiteral("Telvo: preparing the HRTF sets"));
        Progress->setCancelButton(nullptr);
        Progress->setAutoClose(false);
        Progress->setMinimumDuration(0);
        Progress->setRange(0, static_cast<int>(std::size(Rows)) * Steps);
        Progress->setMinimumWidth(520);
        Progress->show();
      }
      const int Base = static_cast<int>(I) * Steps;
      Progress->setLabelText(QString::fromStdString(R.StatusText));
      Progress->setValue(Base);
      std::atomic<bool> Quit = false;
      CreateFilteredHRTF(platform::ResolveFileName(Source), 100, R.Enhancement, 0.5f, 40.0f,
                         R.DiffuseField, R.MFactor, Quit,
                         [&Progress, Base](int32_t Done, int32_t Total) {
                           if (Total > 0) Progress->setValue(Base + Steps * Done / Total);
                         });
      Progress->setValue(Base + Steps);
    }
    if (I == 0) ProcessPendingMessages();
  }
}

std::string TMainForm::RoomCaption() const {
  if (RoomAssigned)
    return ProgramTitleText2 + "  -  " + ShortenPath(RoomBaseName, 60) +
           "      (Geometry type: " + RoomGeometryExt + ")";
  return ProgramTitleText2 + "  -  " + "<No Room Assigned>";
}

void TMainForm::Status(const std::string& WhatsGoingOnStr) {
  const std::string Caption = WhatsGoingOnStr.empty() ? RoomCaption() : WhatsGoingOnStr;
  const QString Text = QString::fromStdString(Caption);
  setWindowTitle(Text);
  SetApplicationTitle(Caption);
  emit CaptionChanged(Text);
}

int TMainForm::GetAvailableWidth() const { return MdiArea->viewport()->width() - 4; }

int TMainForm::GetAvailableHeight() const { return MdiArea->viewport()->height() - 4; }

void TMainForm::BringToFront() {
  raise();
  activateWindow();
}

void TMainForm::ToFront(const std::string& RoomFile) {
  // A room that arrives while another is being opened, or while the first activation asks its
  // questions, waits for them.
  if (Rooms->Busy() || FActivating) {
    QTimer::singleShot(500, this, [this, RoomFile] { ToFront(RoomFile); });
    return;
  }
  StartTime = std::chrono::system_clock::now();
  if (!RoomFile.empty()) {
    if (IsRoomArchiveName(RoomFile)) {
      OpenRoomDialogFileName = RoomFile;
      OpenRoomClick(TOpenRoomSender::None);
    } else if (Runs->GetnumberOfBusyRunners() > 0) {
      ShowMessageDlg(Runs->NamingBusyRunWindows(ActiveProcessesText), TMsgDlgType::mtInformation,
                     mbOK, 1100);
    } else if (DeAssignRoom()) {
      // The name changes only once the room in memory is gone.
      RoomBaseName = RoomKeyOfPath(RoomFile);
      if (FileOfKindExists(TFiles::Sur, 0) || FileOfKindExists(TFiles::Parametric, 0)) {
        OpenRoomDialogFileName = RoomBaseName;
        AssignRoom(false, true);
      }
    }
  }
  showNormal();
  raise();
  activateWindow();
  // An open Quick Start Guide stays in front of the main window, which fills the screen: the room
  // that the start hands over arrives after the welcome has opened the guide.
  RaiseGuideWindow();
  FormActivate();
  // A start on a name that is no room: said once the window is up.
  if (TInstanceHandOver* HandOver = ProgramHandOver();
      RoomFile.empty() && HandOver && !HandOver->RejectedStartupRoom.empty()) {
    const std::string Name = HandOver->RejectedStartupRoom;
    HandOver->RejectedStartupRoom.clear();
    ShowMessageDlg(InvalidRoomFileMessage(Name), TMsgDlgType::mtError, mbOK);
  }
}

bool TMainForm::FormCloseQuery() {
  // Not while a room is being opened: it would be freed under the open's feet.
  if (Rooms->Busy()) return false;
  if (RoomAssigned) {
    if (!FClosingAsAgreed &&
        ShowMessageDlg("Leave TELVO ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
      StopGifSequence();
      return false;
    }
    // A window that refuses to close (a running calculation) keeps the program open; one that
    // agreed to stop its run goes a moment later, and the program with it.
    if (!DeAssignRoom()) {
      LeaveOnceChildrenClose();
      return false;
    }
  }
  FLeaveAgreedUntil = {};
  if (FLeaveTimer) FLeaveTimer->stop();
  SaveGifFilm();
  return true;
}

bool TMainForm::LeaveAgreed() const {
  return std::chrono::steady_clock::now() < FLeaveAgreedUntil;
}

void TMainForm::LeaveOnceChildrenClose() {
  // Long enough for a run to notice that it was told to stop; a window that stays open longer
  // (the user kept its run going) lets the agreement lapse, and the program stays.
  FLeaveAgreedUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  if (!FLeaveTimer) {
    FLeaveTimer = new QTimer(this);
    FLeaveTimer->setInterval(50);
    connect(FLeaveTimer, &QTimer::timeout, this, [this] {
      if (!LeaveAgreed()) {
        FLeaveTimer->stop();
        return;
      }
      for (QMdiSubWindow* Sub : MdiArea->subWindowList())
        if (!Sub->isHidden()) return;
      FLeaveTimer->stop();
      FClosingAsAgreed = true;
      close();
      FClosingAsAgreed = false;
    });
  }
  FLeaveTimer->start();
}

void TMainForm::FormClose() {
  StopExternalPlayer();
  BytesTimer->stop();
  SetApplicationTerminating(true);
  QCoreApplication::quit();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  // After the window has painted itself.
  if (FirstActivation) QTimer::singleShot(0, this, [this] { FormActivate(); });
}

void TMainForm::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TMainForm::BytesTimerTimer() {
  if (!RoomAssigned || OpenRoomDialogFileName.empty()) {
    FreeDiskLabel->hide();
    return;
  }
  const std::string Folder = fs::path(OpenRoomDialogFileName).parent_path().string();
  int64_t Free = 0, Total = 0;
  DiskSpaceReader(Folder.empty() ? std::string(".") : Folder, Free, Total);
  if (Total > 0 && Free < LowDiskSpaceLimit) {
    FreeDiskLabel->setText(QString::fromStdString("WARNING, low disk space on " + Folder + ": " +
                                                  FormatByteSize(static_cast<long double>(Free))));
    FreeDiskLabel->show();
  } else {
    FreeDiskLabel->hide();
  }
}

void TMainForm::HandleOpenMeasuredResponse(const QString& WaveFileName) {
  OpenMeasuredResponseWindow(WaveFileName.toStdString(),
                             RoomAssigned ? RoomFileNameOfKind(TFiles::PcEnergy, 0) : std::string());
}

void TMainForm::ThreeDSpeedButtonClick() {
  auto* View = new T_Form3d();
  if (RoomAssigned) View->UpdateRoomSpec();
  ShowInMdiArea(MdiArea, View,
                QSize(std::max(320, GetAvailableWidth() * 2 / 3),
                      std::max(240, GetAvailableHeight() * 2 / 3)));
}

bool TMainForm::ExecuteFileDialog(TFileDialogRequest& Request) {
  if (FileDialogRunner) return FileDialogRunner(Request);
  QFileDialog Dialog(this, QString::fromStdString(Request.Title),
                     QString::fromStdString(Request.InitialDir));
  Dialog.setOption(QFileDialog::DontUseNativeDialog, Request.Preview);
  Dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite, Request.Save && Request.CallerAsksBeforeReplacing);
  const QStringList Filters = QtNameFilters(Request.Filter);
  Dialog.setNameFilters(Filters);
  if (!Filters.isEmpty())
    Dialog.selectNameFilter(
        Filters.at(std::clamp<qsizetype>(Request.FilterIndex - 1, 0, Filters.size() - 1)));
  std::string Ext = Request.DefaultExt;
  if (!Ext.empty() && Ext.front() == '.') Ext.erase(0, 1);
  Dialog.setDefaultSuffix(QString::fromStdString(Ext));
  if (!Request.FileName.empty()) Dialog.selectFile(QString::fromStdString(Request.FileName));

  if (Request.Preview)
    if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout())) {
      auto* Picture = new QLabel(&Dialog);
      Picture->setFixedSize(185, 282);
      Picture->setAlignment(Qt::AlignCenter);
      Picture->setWordWrap(true);
      Grid->addWidget(Picture, 0, Grid->columnCount(), Grid->rowCount(), 1);
      connect(&Dialog, &QFileDialog::currentChanged, Picture, [this, Picture](const QString& F) {
        const TRoomPreview Preview = Rooms->OpenRoomDialogPreview(F.toStdString());
        QPixmap Snapshot;
        if (!Preview.Snapshot.empty() && Snapshot.load(QString::fromStdString(Preview.Snapshot)))
          Picture->setPixmap(Snapshot.scaled(Picture->size(), Qt::KeepAspectRatio));
        else
          Picture->setText(Preview.Caption.empty() ? QString()
                                                   : QStringLiteral("Snapshot not created yet!"));
      });
    }
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  Request.FileName = Dialog.selectedFiles().front().toStdString();
  return true;
}

}  // namespace telvo
