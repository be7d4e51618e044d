// The commands of the job window's auralisation page, by the grid last entered: Run single job
// (a convolution, or a mix with the jobs and convolutions it still needs), Play Result Wave,
// copy, paste and reset of rows; and the runner through which the run sequence makes the
// convolutions and mixes in their progress windows, keeping which are being made.

#include <QAction>
#include <QApplication>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "auralisation/AuralisationLists.h"
#include "auralisation/Runners.h"
#include "auralisation/ui/MixerExpertForm.h"
#include "auralisation/ui/RunnerForms.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "jobs/run/AuralisationRunner.h"
#include "jobs/ui/AuralisationPageParts.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListForm.h"
#include "sources/SourceLists.h"
#include "views/ui/SourceReceiverWindow.h"

namespace telvo {

using namespace AuralisationPageParts;

// The runner of the run sequence on the job window: the convolutions and mixes run in their
// progress windows, and it keeps which are being made, so that their rows refuse edits
// meanwhile.
class TPageAuralisationRunner : public TListsAuralisationRunner {
 public:
  // Only references are kept, and the base class works on the same lists, so both the lists and
  // the form have to outlive this runner.
  TPageAuralisationRunner(TAuralisationListsObject& ALists, TJobListForm& AForm)
      : TListsAuralisationRunner(ALists), Lists(ALists), Form(AForm) {}

  // Marks the due convolutions first and then hands the whole batch to the window. The window
  // reports each finished one to ConvolutionFinished, which takes it off the running ones while
  // the rest of the batch goes on.
  bool RunDueConvolutions() override {
    // A batch makes every due convolution of every active mode; each one is being run until
    // it has finished.
    for (const TPlayBackMode M : RunModes)
      if (Lists.PlayBackModeIsActive(M))
        for (int32_t r = 1; r <= MaxConvolves; ++r)
          if (ConvolutionDue(Lists, M, r)) Form.FConvolutionsRunning.insert(r);
    // The convolutions are shown while they are made.
    ShowPage(15, 13);
    TConvForm Window;
    float Level = NotMadeLevel;
    // The number -1 stands for the batch of due convolutions, whereas Convolve below passes the
    // number of a single one.
    const bool Done = Window.Convolve(Lists, -1, Level, [this](TPlayBackMode M, int32_t ConvNo) {
      Form.ConvolutionFinished(M, ConvNo);
    });
    // Takes off whatever the window has not reported as finished, for instance after a batch that
    // failed halfway. Numbers left behind would go on counting as being made.
    Form.FConvolutionsRunning.clear();
    Form.FillConvolveGrid();
    return Done;
  }
  bool RunDueMixes() override {
    // A count rather than a flag: RunPageMix raises it too, and each of the two lowers only what
    // it has raised itself. The grid is filled after the count has gone down again.
    ++Form.FMixRunning;
    ShowPage(14, 15);
    TMixConvolutionForm Window;
    float Level = NotMadeLevel;
    const bool Done = Window.RunCombNo(
        Lists, -1, Level, [this](TPlayBackMode M, int32_t CombNo) { Form.MixFinished(M, CombNo); });
    --Form.FMixRunning;
    Form.FillCombineGrid();
    return Done;
  }
  // Makes a single convolution for the run sequence. A number outside 1 to MaxConvolves is refused
  // before anything is marked as running, so a refusal leaves nothing to undo.
  bool Convolve(int32_t ConvNo) override {
    if (ConvNo < 1 || ConvNo > MaxConvolves) return false;
    Form.FConvolutionsRunning.insert(ConvNo);
    TConvForm Window;
    float Level = NotMadeLevel;
    const bool Done = Window.Convolve(Lists, ConvNo, Level);
    // The level is stored under the play-back mode that is current at this moment, so the mode
    // must not change between the start of the run and this line. It is stored whatever the window
    // returned; a window that does not touch Level leaves NotMadeLevel in the lists.
    Lists.SetConvolveMaxLevel(Lists.PlayBackMode(), ConvNo, Level);
    Form.FConvolutionsRunning.erase(ConvNo);
    return Done;
  }

 private:
  // Shows the auralisation page; a display state Hiding (that hides the grid of the run)
  // becomes Showing.
  void ShowPage(int Hiding, int Showing) {
    // With no auralisation format switched on, the window stays on the page the user has chosen.
    if (!Form.AuralisationFormatOn()) return;
    if (!Form.AuralisationPageShowing())
      Form.PageControl->setCurrentWidget(Form.AuralisationTabSheet);
    // Only the one state that is named gets replaced. For convolutions the call is ShowPage(15,
    // 13): state 15 becomes 13, while 13 and 14 stay as they are. For mixes it is ShowPage(14,
    // 15), so 14 becomes 15.
    if (Form.AuralisationDisplayState == Hiding) {
      Form.AuralisationDisplayState = Showing;
      Form.ApplyAuralisationDisplay();
    }
  }

  TAuralisationListsObject& Lists;
  TJobListForm& Form;
};

// The choice is made once, when the runner is created: the lists that exist now are bound by
// reference. Without lists the caller still gets a runner, the base one, and never a null pointer.
std::unique_ptr<TAuralisationRunner> MakePageAuralisationRunner(TJobListForm& Form) {
  if (AuralisationLists == nullptr) return std::make_unique<TAuralisationRunner>();
  return std::make_unique<TPageAuralisationRunner>(*AuralisationLists, Form);
}

namespace {
namespace fs = std::filesystem;
}  // namespace

// ---- commands -----------------------------------------------------------------------------------

int32_t TJobListForm::AuralisationCommandJob() const {
  // Finds the job behind the selected row, so that commands about impulse responses also work on
  // this page. The answer is 0 when there is none, and callers test for a number below 1.
  TAuralisationListsObject* L = Lists();
  if (L == nullptr) return 0;
  if (ActiveAuralisationGrid == kConv) {
    const int32_t ConvNo = ConvOfRow(ConvolveAdvStringGrid->currentRow());
    // A negative job number from the lists is turned into 0, so that callers have a single value
    // for "no job".
    return ConvNo >= 1 ? std::max(0, L->GetConvolveImpulseJobNo(ConvNo)) : 0;
  }
  // The mix grid and the entry grid share this way: entry, then its convolution in the mix
  // FEntriesMix, then the job of that convolution. With no current row (-1) the first row is
  // taken.
  const int32_t Entry = EntryOfRow(std::max(0, WavInCombAdvStringGrid->currentRow()));
  const int32_t ConvNo = Entry >= 1 ? L->GetCombinedConvolveNumber(FEntriesMix, Entry) : 0;
  return ConvNo >= 1 && ConvNo <= MaxConvolves ? std::max(0, L->GetConvolveImpulseJobNo(ConvNo))
                                               : 0;
}

// What is played depends on the active grid and, in the convolution grid, on the column as well.
// Pending edits are committed first, so that a name or number still being typed already counts.
void TJobListForm::PlayResultWaveActionExecute() {
  CommitEdits();
  TAuralisationListsObject* L = Lists();
  if (L == nullptr || !AuralisationPageShowing()) {
    SignalBeep("Select file to play!");
    return;
  }
  const char* Wait =
      "You'll have to wait until this calculation has finished before you can listen to it!";
  // Where nothing is played, a missing sound output device is still said: the user asked to
  // hear something.
  const auto NothingToPlay = [L](bool InputSignal) { (void)L->PlayerReady(InputSignal); };
  if (ActiveAuralisationGrid == kConv) {
    TJobGrid* G = ConvolveAdvStringGrid;
    const int32_t ConvNo = ConvOfRow(G->currentRow());
    const int Column = G->currentColumn();
    // Columns 0 and 1 belong neither to the signal nor to the result, so nothing is played from
    // them.
    if (ConvNo < 1 || Column < 2) {
      NothingToPlay(false);
      return;
    }
    // Columns 2 to 6 play the input signal, even while this convolution is being made, since a run
    // only reads the signal. From column 7 on it is the result, which has to wait until the run
    // has finished.
    if (Column <= 6) {
      L->PlayInputSignal(ConvNo);
    } else if (ConvolutionRunning(ConvNo)) {
      ShowMessageDlg(Wait, TMsgDlgType::mtError, mbOK);
    } else {
      L->PlayConv(ConvNo);
    }
  } else if (ActiveAuralisationGrid == kMix) {
    const int32_t CombNo = MixOfRow(CombineConvolvedAdvStringGrid->currentRow());
    if (CombNo < 1) {
      NothingToPlay(false);
      return;
    }
    // MixRunning takes no number, so while one mix is being made the results of all mixes have to
    // wait.
    if (MixRunning())
      ShowMessageDlg(Wait, TMsgDlgType::mtError, mbOK);
    else
      L->PlayComb(CombNo);
  } else {
    const int32_t Entry = EntryOfRow(WavInCombAdvStringGrid->currentRow());
    const int32_t ConvNo = Entry >= 1 ? L->GetCombinedConvolveNumber(FEntriesMix, Entry) : 0;
    if (ConvNo >= 1 && ConvNo <= MaxConvolves)
      L->PlayConv(ConvNo);
    else
      NothingToPlay(false);
  }
}

void TJobListForm::AuralisationExpertActionExecute() {
  // There is one expert window at a time. While the handle is set, the command only brings that
  // window to the front and PrepareRun is not called again.
  if (MixerExpertHandle) {
    MixerExpertHandle->BringToFront();
    return;
  }
  const int Row = CombineConvolvedAdvStringGrid->currentRow();
  // The expert needs a mix to open on. A missing row counts as row 0, and a row without a mix
  // number gives mix 1.
  const int32_t CombNo = std::max(1, MixOfRow(Row >= 0 ? Row : 0));
  // The expert holds back editing in the main window until it closes.
  if (!PrepareRun()) return;
  // The expert reaches the job window only through these calls. They capture this window, which
  // therefore has to exist for as long as the expert may call them.
  TMixerExpertHooks Hooks;
  // The 3D view is looked up at each call and not when the expert opens, because it can be opened
  // or closed in between.
  Hooks.ShowInView = [this](const TMixerViewSelection& S) {
    if (!_3DView) return;
    if (S.Source == 0)
      _3DView->SelectSourceReceiver(0);
    else
      _3DView->SelectSourceReceiver(TSourceReceiverSelection{S.Source, S.Towards, S.Receiver});
  };
  Hooks.DrawSources = [this] {
    if (_3DView) _3DView->DrawSourcesOnOff(true);
  };
  Hooks.AfterRun = [this] { AfterRun(); };
  Hooks.UpdateOwner = [this] { UpdateJobForm(); };
  auto* Form = new TMixerExpertForm(Hooks);
  MixerExpertHandle = Form;
  ShowInArea(Form);
  Form->SetData(CombNo);
  // The expert keeps the focus: handing it back to the job window would put the expert behind.
  Form->BringToFront();
}

// ---- runs ---------------------------------------------------------------------------------------

void TJobListForm::ConvolutionFinished(TPlayBackMode FinishedMode, int32_t ConvNo) {
  // The number is released before the row is looked for: a convolution that has no row in the grid
  // must not stay marked as running. Erasing through the iterator takes out one entry only.
  const auto It = FConvolutionsRunning.find(ConvNo);
  if (It != FConvolutionsRunning.end()) FConvolutionsRunning.erase(It);
  const int Row = ConvolveAdvStringGrid->RowOfJob(ConvNo);
  if (Row < 0) return;
  // A result of the mode on show moves the cursor to column 11 of its row and refills the row. For
  // another mode the cursor only follows to the row and keeps its column, because the grid does
  // not show that result.
  ConvolveAdvStringGrid->setCurrentCell(
      Row, FinishedMode == Mode() ? 11 : ConvolveAdvStringGrid->currentColumn());
  if (FinishedMode == Mode()) FillConvRow(Row, ConvNo);
}

void TJobListForm::MixFinished(TPlayBackMode FinishedMode, int32_t CombNo) {
  // Nothing is released here, unlike in ConvolutionFinished: the count of running mixes belongs to
  // the method that opened the window.
  const int Row = CombineConvolvedAdvStringGrid->RowOfJob(CombNo);
  if (Row < 0 || FinishedMode != Mode()) return;
  FillMixRow(Row, CombNo);
  // The flag is put back to its former value instead of being cleared, so that a fill already
  // going on around this call stays marked as one.
  const bool WasFilling = FFilling;
  FFilling = true;
  CombineConvolvedAdvStringGrid->setCurrentCell(Row, 5);
  FFilling = WasFilling;
}

namespace {

// The signal exists, not every active format's result exists, and the job has an active source.
bool ConvolutionDueInAnyFormat(const TAuralisationListsObject& L, int32_t ConvNo) {
  // With the error code passed in, is_regular_file answers false for a path it cannot examine,
  // where the other overload would throw.
  std::error_code Ec;
  const int32_t Job = L.GetConvolveImpulseJobNo(ConvNo);
  // The order of the tests matters: the job number and the source list are checked before
  // FirstActiveSource uses them.
  return fs::is_regular_file(L.InputSignalFullName(ConvNo), Ec) &&
         !L.AllConvolvedFileExists(ConvNo) && Job >= 1 && SourceList != nullptr &&
         SourceList->FirstActiveSource(Job) >= 0;
}

}  // namespace

void TJobListForm::RunSelectedOnAuralisationPage() {
  TAuralisationListsObject* L = Lists();
  // One run at a time: the command does nothing while the sequence is running or while its action
  // is disabled.
  if (L == nullptr || FSequence.Running() || !RunSelectedJobAction->isEnabled()) return;
  if (!PrepareRun()) return;
  // The active modes are set up before anything is selected to run, because RunPageConvolution
  // asks for each mode whether it is active.
  L->InitActiveModes();
  UpdateCaptions();
  if (ActiveAuralisationGrid == kConv) {
    const int32_t ConvNo = ConvOfRow(ConvolveAdvStringGrid->currentRow());
    if (ConvNo >= 1) RunPageConvolution(ConvNo);
  } else if (ActiveAuralisationGrid == kMix || ActiveAuralisationGrid == kEntry) {
    // An entry is not run by itself. From the entry grid the command runs the mix selected in the
    // mix grid, which is highlighted to show this.
    HighlightAuralisationGrid(kMix);
    const int32_t CombNo = MixOfRow(CombineConvolvedAdvStringGrid->currentRow());
    if (CombNo >= 1) RunPageMix(CombNo);
  } else {
    SignalBeep("Make selection!");
  }
  // Every way that passed PrepareRun comes through here, also a row without a number and a run
  // that failed. A return added above this line would leave out AfterRun.
  AfterRun();
  UpdateCaptions();
}

// Makes one convolution in each active mode where it is due, switching the page to that mode
// first, and stops at the first failure. Modes where it is already made or cannot be made are
// passed over.
bool TJobListForm::RunPageConvolution(int32_t ConvNo) {
  TAuralisationListsObject* L = Lists();
  bool AnyDue = false;
  bool Ok = true;
  for (const TPlayBackMode M : RunModes) {
    if (!Ok) break;
    if (!L->PlayBackModeIsActive(M)) continue;
    ShowPlayBackMode(M);
    if (!ConvolutionDue(*L, M, ConvNo)) continue;
    AnyDue = true;
    const int32_t Job = L->GetConvolveImpulseJobNo(ConvNo);
    // Without an impulse response in this mode the convolution depends on its job. If that job is
    // not due either, there is no way to get the response, so the reason is shown and the
    // remaining modes are left out.
    if (!L->ImpulseExists(M, Job) && !TJobRunSequence::JobIsDue(Job)) {
      int32_t Help = 0;
      ShowError(TJobRunSequence::ExplainWhyJobCannotRun(Job, Help), Help);
      Ok = false;
      break;
    }
    Ok = FSequence.RunOneConvolution(ConvNo);
    const int Row = ConvolveAdvStringGrid->RowOfJob(ConvNo);
    if (Row >= 0) FillConvRow(Row, ConvNo);
  }
  PageControl->setCurrentWidget(AuralisationTabSheet);
  // This message is only for a convolution that was due in no active mode. One that was due but
  // could not run has been explained above and must not get a second message.
  if (!AnyDue) {
    ShowMessageDlg(
        "Cannot run this convolution, the reasons for this may be:\r\n  Signal file was "
        "not found or\r\n  Auralisation was not enabled at the 'Auralisation "
        "setup' menu or\r\n  No BRIR was selected in the Job no column of the "
        "Convolve table.\r\n    (Press F1 for help!)",
        TMsgDlgType::mtError, mbOK, 169007);
    return false;
  }
  if (Ok)
    Notify(FSequence.NotificationTitle(),
           "Telvo finished running convolution " + std::to_string(ConvNo) + "!");
  return Ok;
}

// Works in three stages, each only when the one before it succeeded: the jobs whose impulse
// responses are lacking, the convolutions that are due, then the mix itself. Whether the mix is
// due at all is decided for the current play-back mode only.
bool TJobListForm::RunPageMix(int32_t CombNo) {
  TAuralisationListsObject* L = Lists();
  bool NoActive = false;
  if (!MixDue(*L, L->PlayBackMode(), CombNo, &NoActive)) {
    ShowMessageDlg(NoActive ? "Cannot run this mix:\n\r  the mix includes convolutions without any "
                              "active sources!\r\n\r\nRemove or correct invalid convolutions."
                            : "Cannot run this mix:\n\r  already done or\n\r  no convolutions have "
                              "been selected!",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  std::string Error;
  std::vector<int32_t> Jobs, Convs;
  bool Ok = true;
  for (int32_t e = 1; e <= MaxCombinedEntries && Ok; ++e) {
    const int32_t ConvNo = L->GetCombinedConvolveNumber(CombNo, e);
    if (ConvNo < 1 || ConvNo > MaxConvolves) continue;
    L->SetDoConvolveActiveAllFormats(ConvNo);
    if (ConvolutionDueInAnyFormat(*L, ConvNo)) {
      const int32_t Job = L->GetConvolveImpulseJobNo(ConvNo);
      // The job is needed only if one of its impulse responses is lacking. Several convolutions
      // may share a job, so it is listed once: convolutions 4 and 7, both on job 3, give Jobs {3}
      // and Convs {4, 7}.
      if (!L->AllImpulseFormatsExists(Job)) {
        if (TJobRunSequence::JobIsDue(Job)) {
          if (std::find(Jobs.begin(), Jobs.end(), Job) == Jobs.end()) Jobs.push_back(Job);
        } else {
          int32_t Help = 0;
          ShowError(TJobRunSequence::ExplainWhyJobCannotRun(Job, Help), Help);
          Ok = false;
          break;
        }
      }
      // A convolution that is not due is no obstacle as long as its result exists. Only one that
      // is neither due nor already made ends the run.
      Convs.push_back(ConvNo);
    } else if (!L->ActiveConvolvedFileExists(ConvNo)) {
      Error = "Cannot run mix " + std::to_string(CombNo) + "\n\r" +
              "  the mix includes convolution " + std::to_string(ConvNo) +
              " with no valid input signal file selected!" + "\r\n\r\n" +
              "Remove or correct invalid convolutions.";
      Ok = false;
    }
  }
  // From here on there is one way out, so that the run commands switched off here are switched on
  // again at the end. An early return would leave them off.
  SetRunCommandsEnabled(false);
  // The single points are calculated only after the rays of all listed jobs have been traced; a
  // failed trace skips them and the stages below.
  if (Ok && !Jobs.empty()) Ok = TraceJobs(Jobs) && RunSinglePoints(Jobs);
  PageControl->setCurrentWidget(AuralisationTabSheet);
  if (Ok && !Convs.empty()) {
    // All the listed convolutions count as running from the start. The callback releases them one
    // by one, and the clear after the window drops those that were never reported.
    FConvolutionsRunning.insert(Convs.begin(), Convs.end());
    TConvForm Window;
    Ok = Window.ConvolveList(*L, Convs,
                             [this](TPlayBackMode M, int32_t N) { ConvolutionFinished(M, N); });
    FConvolutionsRunning.clear();
    FillConvolveGrid();
  }
  if (Ok) {
    ++FMixRunning;
    TMixConvolutionForm Window;
    Ok = Window.RunListCombNo(*L, {CombNo});
    --FMixRunning;
    FillCombineGrid();
    const int Row = CombineConvolvedAdvStringGrid->RowOfJob(CombNo);
    if (Row >= 0) CombineConvolvedAdvStringGrid->setCurrentCell(Row, 5);
    if (Ok)
      Notify(FSequence.NotificationTitle(),
             "Telvo finished running convolution mix " + std::to_string(CombNo) + "!");
  }
  SetRunCommandsEnabled(true);
  // Shown last, when the commands are available again, because the text was already put together
  // in the loop over the entries.
  if (!Error.empty()) ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
  return Ok;
}

// ---- copy, paste and reset ----------------------------------------------------------------------

std::vector<int> TJobListForm::SelectedRowsOf(const TJobGrid* G) const {
  // The selection gives one index per cell, so a row with several selected cells turns up several
  // times. Sorting has to come first since unique drops only equal neighbours: 4, 2, 4 becomes 2,
  // 4, 4 and then 2, 4.
  std::vector<int> Rows;
  for (const QModelIndex& I : G->selectionModel()->selectedIndexes()) Rows.push_back(I.row());
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  // Without a selection the current row is taken. The result is therefore empty only when there is
  // no current row either, and it is always in ascending order.
  if (Rows.empty() && G->currentRow() >= 0) Rows.push_back(G->currentRow());
  return Rows;
}

void TJobListForm::CopyAuralisationRow() {
  // Only the number is remembered, not the contents. A paste reads the source row as it is at that
  // moment, so edits made after the copy are pasted too. Each grid has its own remembered number.
  if (ActiveAuralisationGrid == kConv)
    ConvolveConvNoToCopy = ConvOfRow(ConvolveAdvStringGrid->currentRow());
  else if (ActiveAuralisationGrid == kMix)
    CombineConvolvedCombNoToCopy = MixOfRow(CombineConvolvedAdvStringGrid->currentRow());
  else
    WavInCombWavNoToCopy = EntryOfRow(WavInCombAdvStringGrid->currentRow());
}

void TJobListForm::PasteAuralisationRow(bool WholeRow) {
  TAuralisationListsObject* L = Lists();
  if (L == nullptr) return;
  CommitEdits();
  if (ActiveAuralisationGrid == kConv) {
    const int32_t From = ConvolveConvNoToCopy;
    TJobGrid* G = ConvolveAdvStringGrid;
    const int Row = G->currentRow();
    const int32_t To = ConvOfRow(Row);
    // Nothing is pasted without a copied row, onto a row without a number, onto itself, or where
    // editing is locked.
    if (From < 1 || To < 1 || To == From || AuralisationEditLocked(kConv, Row, 2)) return;
    const int Column = G->currentColumn();
    bool Ok = true;
    // Sets a field if the whole row is pasted or the cursor is in its column, and only while all
    // setters before it have succeeded. With the cursor in column 7 and WholeRow false, only the
    // job number is pasted.
    const auto Field = [&](int C, const std::function<bool()>& Set) {
      if (Ok && (WholeRow || Column == C)) Ok = Set();
    };
    Field(1, [&] {
      // The grid shows this switch for one mode, but it is copied for all of RunModes.
      for (const TPlayBackMode M : RunModes)
        if (!L->SetDoConvolve(M, To, L->GetDoConvolveForTable(M, From))) return false;
      return true;
    });
    Field(2, [&] { return L->SetInputSignalFilePath(To, L->GetInputSignalFilePath(From)); });
    Field(3, [&] { return L->SetInputSignalFileName(To, L->GetInputSignalFileName(From)); });
    Field(5, [&] {
      return L->SetConvolveInputSignalChannel(
          To, std::to_string(L->GetConvolveInputSignalChannelSelected(From)));
    });
    Field(6, [&] {
      return L->SetConvolveDoInputLevelAdjustment(To, L->GetConvolveDoInputLevelAdjustment(From));
    });
    Field(7, [&] { return L->SetConvolveBRIRNo(To, L->GetConvolveImpulseJobNoString(From)); });
    Field(10,
          [&] { return L->SetConvolveLevelAdjustment(To, L->GetConvolveLevelAdjustment(From)); });
    // The row is filled again even when a setter refused, so that the grid shows what the lists
    // really hold. The mixes are refilled because they build on the convolutions.
    FillConvRow(Row, To);
    FillCombineGrid();
  } else if (ActiveAuralisationGrid == kMix) {
    const int32_t From = CombineConvolvedCombNoToCopy;
    const int Row = CombineConvolvedAdvStringGrid->currentRow();
    const int32_t To = MixOfRow(Row);
    if (From < 1 || To < 1 || To == From || MixRunning()) return;
    if (!WholeRow) {
      SignalBeep("Only paste row option available; Ctrl+V - pastes complete combination!");
      return;
    }
    bool Ok = true;
    // The number, level and delay of an entry belong together, and the first refusal ends the
    // copying. Entries copied before it stay in the target mix.
    for (int32_t e = 1; e <= MaxCombinedEntries && Ok; ++e)
      Ok = L->SetCombinedConvolveNumberString(To, e, L->GetCombinedConvolveNumberString(From, e)) &&
           L->SetCombinedLevel(To, e, L->GetCombinedLevel(From, e)) &&
           L->SetCombinedDelay(To, e, L->GetCombinedDelay(From, e));
    for (const TPlayBackMode M : RunModes)
      if (Ok) Ok = L->SetDoCombine(M, To, L->GetDoCombineForTable(M, From));
    FillMixRow(Row, To);
    FillWavInCombGrid(Row);
  } else {
    // The copied number is an entry number without its mix. It is applied within FEntriesMix as it
    // is at the time of the paste, both for reading and for writing.
    const int32_t From = WavInCombWavNoToCopy;
    const int Row = WavInCombAdvStringGrid->currentRow();
    const int32_t To = EntryOfRow(Row);
    if (From < 1 || To < 1 || To == From || MixRunning()) return;
    const int Column = WavInCombAdvStringGrid->currentColumn();
    bool Ok = true;
    if (WholeRow || Column == 1)
      Ok = L->SetCombinedConvolveNumberString(
          FEntriesMix, To, L->GetCombinedConvolveNumberString(FEntriesMix, From));
    if (Ok && (WholeRow || Column == 2))
      Ok = L->SetCombinedLevel(FEntriesMix, To, L->GetCombinedLevel(FEntriesMix, From));
    if (Ok && (WholeRow || Column == 3))
      L->SetCombinedDelay(FEntriesMix, To, L->GetCombinedDelay(FEntriesMix, From));
    FillEntryRow(Row, FEntriesMix, To);
    RefreshMixOfEntries();
  }
}

void TJobListForm::ResetAuralisationRows() {
  TAuralisationListsObject* L = Lists();
  if (L == nullptr || MixRunning()) return;
  const auto Confirmed = [](const std::string& Text) {
    return ShowMessageDlg(Text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  };
  if (ActiveAuralisationGrid == kConv) {
    TJobGrid* G = ConvolveAdvStringGrid;
    const std::vector<int> Rows = SelectedRowsOf(G);
    if (Rows.empty() || !Confirmed("Reset the selected " + std::to_string(Rows.size()) +
                                   " convolutions and erase results?" + "\n\r\n\r" +
                                   "  some mixes may be deleted and reset as a consequence!"))
      return;
    for (const int Row : Rows) {
      const int32_t ConvNo = ConvOfRow(Row);
      // A convolution that is being made is passed over and the other rows go on, whereas a failed
      // erase below ends the whole reset.
      if (ConvNo < 1 || ConvolutionRunning(ConvNo)) continue;
      // The results of the mixes are erased along with those of the convolution, in all modes,
      // because a mix made from the old convolution would no longer match.
      SetOfTFiles Kinds;
      for (const TPlayBackMode M : RunModes) {
        Kinds.Include(PlayBackKinds(M).Conv);
        Kinds.Include(PlayBackKinds(M).Comb);
      }
      // The files go before the settings: if they cannot be erased, the row keeps the settings
      // that its results were made with.
      if (!L->EraseConvFiles(ConvNo, Kinds)) break;
      L->SetInputSignalFilePath(ConvNo, "");
      L->SetInputSignalFileName(ConvNo, NoSignalName);
      L->SetConvolveInputSignalChannel(ConvNo, "Average");
      L->SetConvolveDoInputLevelAdjustment(ConvNo, false);
      L->SetConvolveBRIRNo(ConvNo, NoSignalName);
    }
    G->clearSelection();
    L->CleanList();
    // Rows is not empty here and is sorted, so the cursor goes to the topmost row of the
    // selection. The column is raised to 0 when there was no current cell.
    G->setCurrentCell(Rows.front(), std::max(0, G->currentColumn()));
  } else if (ActiveAuralisationGrid == kMix) {
    TJobGrid* G = CombineConvolvedAdvStringGrid;
    const std::vector<int> Rows = SelectedRowsOf(G);
    if (Rows.empty() || !Confirmed("Reset the selected " + std::to_string(Rows.size()) +
                                   "mixes and erase results?"))
      return;
    for (const int Row : Rows) {
      const int32_t CombNo = MixOfRow(Row);
      if (CombNo < 1) continue;
      SetOfTFiles Kinds;
      for (const TPlayBackMode M : RunModes) Kinds.Include(PlayBackKinds(M).Comb);
      if (!L->EraseCombFiles(CombNo, Kinds)) break;
      // A reset mix is switched on for all modes, not off. It gets the default description, and
      // its entries lose their convolution, level and delay.
      for (const TPlayBackMode M : RunModes) L->SetDoCombine(M, CombNo, true);
      L->SetCombinedDescription(CombNo, NoDescription);
      for (int32_t e = 1; e <= MaxCombinedEntries; ++e) {
        L->SetCombinedConvolveNumberString(CombNo, e, NoSignalName);
        L->SetCombinedLevel(CombNo, e, 0);
        L->SetCombinedDelay(CombNo, e, 0);
      }
    }
    G->clearSelection();
    G->setCurrentCell(Rows.front(), std::max(0, G->currentColumn()));
  } else {
    // Entries have no reset of their own, so the lists are not marked for saving on this way.
    return;
  }
  L->SaveData = true;
}

}  // namespace telvo
