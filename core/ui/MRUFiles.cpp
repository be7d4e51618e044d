/*
 * Keeps a list of recently used file names in FFiles, newest first, and mirrors it as actions in a
 * menu. Changes to the list end in Changed, which throws the old actions away and builds new ones
 * from FFiles, so an action's index matches its entry. A triggered action goes through Click to
 * OnClick; the list does not reorder itself, so the owner calls Add if the opened file is to move
 * up. The load methods replace the list, and the save methods write it without touching the menu.
 * FPrefix must be the same when saving and loading, since the value names are built from it.
 */
#include "core/ui/MRUFiles.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSaveFile>
#include <QSettings>
#include <QString>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace {

// Compared as QString, so that letters outside ASCII match without regard to case too, such as "É"
// and "é".
bool SameTextCI(const std::string& A, const std::string& B) {
  return QString::compare(QString::fromStdString(A), QString::fromStdString(B),
                          Qt::CaseInsensitive) == 0;
}

// The search resumes behind the inserted text; otherwise replacing "&" by "&&" would find its own
// result again and never end. "a&b&c" is hit at 1, resumes at 3 and is hit at 4. From must not be
// empty.
std::string ReplaceAll(std::string S, const std::string& From, const std::string& To) {
  for (std::size_t At = S.find(From); At != std::string::npos; At = S.find(From, At + To.size()))
    S.replace(At, From.size(), To);
  return S;
}

// QSettings separates groups with "/", so "A\B" becomes group B inside group A.
QString SettingsPath(const std::string& Key) {
  return QString::fromStdString(ReplaceAll(Key, "\\", "/"));
}

// The menu that shows Item.
QMenu* MenuOf(QAction* Item) {
  if (!Item) return nullptr;
  // An action may also sit in other widgets, such as a toolbar; the cast passes over those.
  for (QObject* Object : Item->associatedObjects())
    if (auto* Menu = qobject_cast<QMenu*>(Object)) return Menu;
  return nullptr;
}

}  // namespace

// Entry "C:\docs\a&b.txt" at Index 0, numbered and without the full path, gives "&1 a&&b.txt". The
// doubling comes before the number is added, so the number's own "&" stays single and marks the
// accelerator.
std::string MRUItemCaption(const std::string& Entry, int Index, bool Numbered, bool FullPath) {
  std::string Text = Entry;
  if (!FullPath) {
    const std::size_t Slash = Text.find_last_of("/\\");
    if (Slash != std::string::npos) Text = Text.substr(Slash + 1);
  }
  // "&" marks the accelerator in a caption: a literal one is doubled.
  Text = ReplaceAll(Text, "&", "&&");
  if (!Numbered) return Text;
  if (Index <= 9) return fmt::format("&{} {}", Index + 1, Text);
  return "  " + Text;
}

TMRUFiles::TMRUFiles(QObject* Owner) : QObject(Owner) {}

// The actions are children of this object, so QObject deletes them, and a deleted QAction leaves
// its menus.
TMRUFiles::~TMRUFiles() = default;

int TMRUFiles::IndexOf(const std::string& FileName) const {
  for (std::size_t I = 0; I < FFiles.size(); ++I)
    if (SameTextCI(FFiles[I], FileName)) return static_cast<int>(I);
  return -1;
}

void TMRUFiles::Add(const std::string& FileName) {
  if (FileName.empty()) return;
  const int Old = IndexOf(FileName);
  if (Old >= 0) FFiles.erase(FFiles.begin() + Old);
  // Zero is handled apart because the trimming below erases at FMaxEntries - 1. With a limit of 9
  // that loop leaves 8 entries, making room for the new one, even if a load had brought in more.
  if (FMaxEntries == 0) {
    FFiles.clear();  // a list of no entries keeps nothing
  } else {
    while (FFiles.size() >= FMaxEntries) FFiles.erase(FFiles.begin() + (FMaxEntries - 1));
    FFiles.insert(FFiles.begin(), FileName);
  }
  Changed();
}

void TMRUFiles::Remove(const std::string& FileName) {
  if (FileName.empty()) return;
  const int Index = IndexOf(FileName);
  if (Index < 0) return;
  FFiles.erase(FFiles.begin() + Index);
  Changed();
}

void TMRUFiles::Rename(const std::string& OldFileName, const std::string& NewFileName) {
  // This test is exact while IndexOf ignores case, so a rename that changes only letter case still
  // updates the spelling.
  if (OldFileName == NewFileName) return;
  if (OldFileName.empty()) {
    Add(NewFileName);
  } else if (NewFileName.empty()) {
    Remove(OldFileName);
  } else {
    const int Index = IndexOf(OldFileName);
    // An old name that is not in the list does not bring in the new one.
    if (Index < 0) return;
    FFiles[Index] = NewFileName;
    Changed();
  }
}

void TMRUFiles::Clear() {
  FFiles.clear();
  Changed();
}

bool TMRUFiles::LoadFromFile(const std::string& FileName) {
  FFiles.clear();
  QFile File(QString::fromStdString(platform::ResolveFileName(FileName)));
  const bool Ok = File.open(QIODevice::ReadOnly);
  if (Ok) {
    std::string Text = File.readAll().toStdString();
    // A list written by an older program holds Windows-1252 text.
    if (!platform::IsValidUtf8(Text)) Text = platform::Cp1252ToUtf8(Text);
    // "a\r\n\nb" gives "a" and "b": the blank line is skipped, and the last line counts without a
    // line end.
    std::size_t Start = 0;
    while (Start < Text.size()) {
      std::size_t End = Text.find('\n', Start);
      if (End == std::string::npos) End = Text.size();
      std::string Line = Text.substr(Start, End - Start);
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      // Trimming only decides whether the line is blank; the entry is stored as read.
      if (!TrimStr(Line).empty()) FFiles.push_back(Line);
      Start = End + 1;
    }
  }
  // Also after a failed open, so that the menu drops the items of the cleared list.
  Changed();
  return Ok;
}

bool TMRUFiles::SaveToFile(const std::string& FileName) const {
  const std::string Target = platform::ResolveFileNameForWriting(FileName);
  QSaveFile File(QString::fromStdString(Target));
  QByteArray Text;
  for (const std::string& Entry : FFiles) {
    Text.append(Entry.data(), static_cast<qsizetype>(Entry.size()));
    Text.append('\n');
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed step
  // leaves the old list in place.
  if (File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size() && File.commit())
    return true;
  SendTextToMainForm("Cannot write the recent-files list " + Target + ": " +
                     File.errorString().toStdString());
  return false;
}

void TMRUFiles::LoadFromRegistry(const std::string& Key) {
  FFiles.clear();
  QSettings Settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvo"),
                     QStringLiteral("Telvo"));
  Settings.beginGroup(SettingsPath(Key));
  // The key is only opened, never made.
  if (!Settings.childKeys().isEmpty() || !Settings.childGroups().isEmpty()) {
    // The limit applies to the position, and gaps are passed over: with File1 and File3 stored,
    // both are loaded, and the next save numbers them 1 and 2.
    for (int I = 1; I <= FMaxEntries; ++I) {
      const QString Name = QString::fromStdString(FPrefix + std::to_string(I));
      if (!Settings.contains(Name)) continue;
      const std::string Value = Settings.value(Name).toString().toStdString();
      if (!Value.empty() && IndexOf(Value) < 0) FFiles.push_back(Value);
    }
  }
  Changed();
}

void TMRUFiles::SaveToRegistry(const std::string& Key) const {
  QSettings Settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvo"),
                     QStringLiteral("Telvo"));
  // Removed first, or a list shrunk from 5 entries to 3 would leave File4 and File5 behind. It
  // must precede beginGroup, since remove takes its path relative to the current group.
  Settings.remove(SettingsPath(Key));
  Settings.beginGroup(SettingsPath(Key));
  for (std::size_t I = 0; I < FFiles.size(); ++I)
    Settings.setValue(QString::fromStdString(FPrefix + std::to_string(I + 1)),
                      QString::fromStdString(FFiles[I]));
  Settings.endGroup();
  Settings.sync();
}

void TMRUFiles::LoadFromIni(const std::string& IniFileName, const std::string& Section) {
  FFiles.clear();
  QSettings Ini(QString::fromStdString(IniFileName), QSettings::IniFormat);
  Ini.beginGroup(QString::fromStdString(Section));
  // Reads up to the first missing or empty value, whatever MaxEntries is: File1, File2 and File4
  // give two entries.
  for (int I = 1;; ++I) {
    const std::string Value =
        Ini.value(QString::fromStdString(FPrefix + std::to_string(I))).toString().toStdString();
    if (Value.empty()) break;
    if (IndexOf(Value) < 0) FFiles.push_back(Value);
  }
  Changed();
}

void TMRUFiles::SaveToIni(const std::string& IniFileName, const std::string& Section) const {
  QSettings Ini(QString::fromStdString(IniFileName), QSettings::IniFormat);
  // Old values go first, before the group is opened, for the same reasons as in SaveToRegistry.
  Ini.remove(QString::fromStdString(Section));
  Ini.beginGroup(QString::fromStdString(Section));
  for (std::size_t I = 0; I < FFiles.size(); ++I)
    Ini.setValue(QString::fromStdString(FPrefix + std::to_string(I + 1)),
                 QString::fromStdString(FFiles[I]));
  Ini.endGroup();
  Ini.sync();
}

// The action should already be in its menu: if it is added later, the items appear only at the
// next rebuild, and setting the same action again does nothing.
void TMRUFiles::SetMenuItem(QAction* MenuItem) {
  if (FMenuItem == MenuItem) return;
  RemoveMenuItems();
  FMenuItem = MenuItem;
  RebuildMenu();
}

void TMRUFiles::SetMaxEntries(uint8_t Value) {
  if (Value == FMaxEntries) return;
  FMaxEntries = Value;
  // Raising the limit alters no entry, so only a cut from the old end rebuilds the menu.
  if (FFiles.size() > FMaxEntries) {
    FFiles.resize(FMaxEntries);
    Changed();
  }
}

// Captions are fixed when an action is made, so a new setting needs new actions.
void TMRUFiles::SetNumbered(bool Value) {
  if (Value == FNumbered) return;
  FNumbered = Value;
  RebuildMenu();
}

void TMRUFiles::SetFullPath(bool Value) {
  if (Value == FFullPath) return;
  FFullPath = Value;
  RebuildMenu();
}

void TMRUFiles::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  RebuildMenu();
}

void TMRUFiles::Click(int Index) {
  if (!OnClick || Index < 0 || Index >= Count()) return;
  const std::string FileName = FFiles[Index];  // the handler may change the list
  OnClick(this, FileName);
}

// Called before the item is in the menu, from the last entry to the first. A handler may adjust
// the item but must not change the list, as RebuildMenu is still looping over it.
void TMRUFiles::MenuItemCreated(int Index, QAction* Item) {
  if (OnMenuItem) OnMenuItem(this, Index, Item);
}

void TMRUFiles::Changed() { RebuildMenu(); }

void TMRUFiles::RemoveMenuItems() {
  for (QAction* Item : FItems) {
    for (QObject* Object : Item->associatedObjects())
      if (auto* Menu = qobject_cast<QMenu*>(Object)) Menu->removeAction(Item);
    // Later: the list may change inside the click of one of these items.
    Item->deleteLater();
  }
  FItems.clear();
}

void TMRUFiles::RebuildMenu() {
  RemoveMenuItems();
  QMenu* Menu = MenuOf(FMenuItem);
  if (!Menu) return;
  // Each item goes directly after MenuItem, the last entry first, so they end in list order.
  const auto InsertAfterMenuItem = [&](QAction* Item) {
    const QList<QAction*> Actions = Menu->actions();
    const qsizetype At = Actions.indexOf(FMenuItem.data());
    // A null position makes insertAction append, which is right when MenuItem is the last action.
    Menu->insertAction(At >= 0 && At + 1 < Actions.size() ? Actions[At + 1] : nullptr, Item);
  };
  std::vector<QAction*> Made;
  for (int N = Count() - 1; N >= 0; --N) {
    const std::string& Entry = FFiles[N];
    auto* Item = new QAction(QString::fromStdString(MRUItemCaption(Entry, N, FNumbered, FFullPath)),
                             this);
    std::string Hint = FHint;
    const std::size_t At = Hint.find("%s");
    if (At != std::string::npos) Hint.replace(At, 2, Entry);
    Item->setStatusTip(QString::fromStdString(Hint));
    Item->setToolTip(QString::fromStdString(Hint));
    Item->setData(N);
    MenuItemCreated(N, Item);
    // N can be captured by value because a change of the list replaces the actions.
    connect(Item, &QAction::triggered, this, [this, N] { Click(N); });
    InsertAfterMenuItem(Item);
    Made.push_back(Item);
  }
  if (!FFiles.empty()) {
    auto* Separator = new QAction(this);
    Separator->setSeparator(true);
    InsertAfterMenuItem(Separator);
    Made.push_back(Separator);
  }
  // For entries A and B, Made holds B, A, separator; reversed, it matches the menu from top to
  // bottom.
  FItems.assign(Made.rbegin(), Made.rend());
}

}  // namespace telvo
