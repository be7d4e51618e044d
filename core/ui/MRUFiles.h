#pragma once
// The recent-files list: the names of the files used last, most recent first, shown as numbered
// items of a menu after a given item, with a click on one reported to the owner. Kept in a plain
// file, the settings store or an ini file; shared by the programs.

#include <QAction>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace telvo {

class TMRUFiles;

using TMRUClickEvent = std::function<void(TMRUFiles* Sender, const std::string& FileName)>;
using TMRUMenuItemEvent = std::function<void(TMRUFiles* Sender, int Index, QAction* MenuItem)>;

class TMRUFiles : public QObject {
  Q_OBJECT

 public:
  explicit TMRUFiles(QObject* Owner = nullptr);
  ~TMRUFiles() override;

  // Moves FileName to the top (in the new spelling; an entry equal but for letter case goes),
  // dropping the oldest entries beyond MaxEntries. An empty name does nothing.
  void Add(const std::string& FileName);
  // Removes the first entry equal to FileName ignoring case.
  void Remove(const std::string& FileName);
  // Replaces OldFileName (ignoring case) by NewFileName in place; an empty old name adds the
  // new one, an empty new name removes the old one; equal names do nothing.
  void Rename(const std::string& OldFileName, const std::string& NewFileName);
  void Clear();

  // Clears the list and reads the plain file (one entry per line, either line end; empty lines
  // are skipped). Not trimmed to MaxEntries. False, with an empty list, when it cannot be read.
  bool LoadFromFile(const std::string& FileName);
  // Writes the entries one per line, replacing the file as a whole. False when it cannot be
  // written (the failure is noted in the bug window).
  bool SaveToFile(const std::string& FileName) const;

  // The registry and ini forms: one value per entry named Prefix + its 1-based position.
  // The registry becomes the user's settings store of the program (QSettings, Key a group
  // path, "\" taken as "/").
  void LoadFromRegistry(const std::string& Key);
  void SaveToRegistry(const std::string& Key) const;
  void LoadFromIni(const std::string& IniFileName, const std::string& Section);
  void SaveToIni(const std::string& IniFileName, const std::string& Section) const;

  const std::vector<std::string>& Files() const { return FFiles; }
  int Count() const { return static_cast<int>(FFiles.size()); }

  // The items are inserted after MenuItem in the menu that holds it (its first QMenu); nullptr
  // shows no items.
  void SetMenuItem(QAction* MenuItem);
  QAction* MenuItem() const { return FMenuItem.data(); }
  void SetMaxEntries(uint8_t Value);
  uint8_t MaxEntries() const { return FMaxEntries; }
  void SetNumbered(bool Value);
  bool Numbered() const { return FNumbered; }
  void SetFullPath(bool Value);
  bool FullPath() const { return FFullPath; }
  // The hint of each item: Hint with its first "%s" replaced by the entry.
  void SetHint(const std::string& Value);
  const std::string& Hint() const { return FHint; }
  void SetPrefix(const std::string& Value) { FPrefix = Value; }
  const std::string& Prefix() const { return FPrefix; }

  // The items this component put into the menu (the separator first, then the entries).
  const std::vector<QAction*>& MenuItems() const { return FItems; }
  uint16_t MenuItemCount() const { return static_cast<uint16_t>(FItems.size()); }

  // The click dispatcher: OnClick with the entry at Index.
  virtual void Click(int Index);
  // The new-item hook: OnMenuItem.
  virtual void MenuItemCreated(int Index, QAction* Item);

  TMRUClickEvent OnClick;
  TMRUMenuItemEvent OnMenuItem;

 private:
  void Changed();
  void RebuildMenu();
  void RemoveMenuItems();
  int IndexOf(const std::string& FileName) const;

  std::vector<std::string> FFiles;
  uint8_t FMaxEntries = 9;
  QPointer<QAction> FMenuItem;
  bool FNumbered = true;
  bool FFullPath = true;
  std::string FHint = "Opens %s";
  std::string FPrefix = "File";
  std::vector<QAction*> FItems;
};

// The caption of the item for entry Index (0-based) of the list.
std::string MRUItemCaption(const std::string& Entry, int Index, bool Numbered, bool FullPath);

}  // namespace telvo
