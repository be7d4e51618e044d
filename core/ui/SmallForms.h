#pragma once
// Four small windows that other windows open: the notice that stands in for the system beep, the
// "please wait" notice, the one-line text input and the geometry reader's debug window.

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace telvo {

// "Silent Beep!": a borderless, half-transparent notice on top of everything, shown instead of
// the system beep when the set-up asks for silence. It never takes the focus, keeps itself in
// front, and goes after 2.5 s or as soon as another window becomes active.
class TMessageBeepForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMessageBeepForm(QWidget* Parent = nullptr);

  // A new notice for every signal, owned by nobody: it frees itself when it closes.
  static TMessageBeepForm* Signal(const std::string& Text);

  // Shows AString (an empty text leaves only the top line) and starts both timers.
  void ShowMessage(const std::string& AString);
  void Timer1Timer();  // closes the notice
  void Timer2Timer();  // brings it to the front again

  QLabel* Label1 = nullptr;
  QLabel* MessageLabel = nullptr;
  QTimer* Timer1 = nullptr;  // 2500 ms, once
  QTimer* Timer2 = nullptr;  // every 500 ms

 private:
  void FocusWindowChanged(QWindow* Now);

  // Shown right after a question closed (or while no window is active): the window the question
  // hands the activation back to (any window when it names none), whose activation does not close
  // the notice once, within a second of showing.
  QPointer<QWindow> FHandBackTo;
  bool FAwaitHandBack = false;
  QElapsedTimer FShown;
};

// "AMESSAGEFORM": the borderless teal "Printing" / "Please wait ....." notice shown while a
// print job is prepared. It never takes the focus and frees itself when it closes.
class TAMESSAGEFORM : public QWidget {
  Q_OBJECT

 public:
  explicit TAMESSAGEFORM(QWidget* Parent = nullptr);

  // Shows the notice and lets it paint before the caller goes on with its work (user input is
  // held back meanwhile, so no command can start in between).
  void ShowAndPaint();

  QLabel* AMessageForm = nullptr;
  QLabel* Label2 = nullptr;
};

// The one-line text input. The caller sets the caption (the question), the limit, the proposal
// and the closing question, shows CancelOKPanel for an OK and Cancel pair instead of the single
// OK button, runs it with exec() and reads GetInputString when the result is mrOk. With a
// closing question every close asks it (Yes and No), and the answer becomes the result.
class TGetStringForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGetStringForm(QWidget* Parent = nullptr);

  void SetMaxInPutLength(int32_t Value);
  int32_t MaxInPutLength() const;
  void SetInputString(const std::string& Value);
  std::string GetInputString() const;
  void SetPromptBeforeForSaving(const std::string& Value);
  const std::string& PromptBeforeForSaving() const { return FPromptBeforeForSaving; }

  void done(int Result) override;
  void reject() override;
  void setVisible(bool Visible) override;

  QPushButton* BitBtn1 = nullptr;  // the single OK button
  QLineEdit* DescriptionAdvEdit = nullptr;
  QWidget* CancelOKPanel = nullptr;  // hidden unless the caller shows it
  QPushButton* BitBtn2 = nullptr;    // OK on the panel
  QPushButton* BitBtn3 = nullptr;    // Cancel on the panel

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::string FPromptBeforeForSaving;
  bool FClosing = false;
};

// "Debug window": the lines of the user's debug statements while a geometry file is read. The
// text field stays hidden and disabled until UpdateDisplay. Visible when created; frees itself
// when it closes.
class TDebugForm : public QWidget {
  Q_OBJECT

 public:
  // Runs a print dialog for a document titled Title and returns the device to print on, or
  // nullptr when the user cancelled.
  using TPrintDialog =
      std::function<std::unique_ptr<QPagedPaintDevice>(QWidget* Parent, const QString& Title)>;

  explicit TDebugForm(QWidget* Parent = nullptr);

  void AddString(const std::string& AString);
  void UpdateDisplay();
  // The print request of the main window: prints the text with the caption as document title.
  // Returns whether anything was printed.
  bool PrintForm();

  // The print dialog of all debug windows; the programs install one.
  static TPrintDialog SetDefaultPrintDialog(TPrintDialog Dialog);

  // Prints the lines under the title on the device's pages; the programs install the report's,
  // without one the text prints as it stands.
  using TLinePrinter = std::function<void(QPagedPaintDevice& Device, const std::string& Title,
                                          const std::vector<std::string>& Lines)>;
  static TLinePrinter SetLinePrinter(TLinePrinter Printer);

  QPlainTextEdit* DebugRichEdit = nullptr;
  TPrintDialog PrintDialog1;
};

}  // namespace telvo
