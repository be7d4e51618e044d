#pragma once
// The file types of the editor's open and save dialogs, and the rules by which Save as chooses
// the type that fits a name and the name that fits a chosen type.

#include <string>
#include <vector>

namespace telvo::notewell {

struct TFileFilter {
  std::string Description;
  std::string Pattern;  // "*.Par", "*.Sur;*.Par", "Material.Li8", "*.*"
};

const std::vector<TFileFilter>& OpenFileFilters();
// The open dialog's list without the combined geometry entry: "All files (*.*)" is last.
const std::vector<TFileFilter>& SaveFileFilters();

// The filter for FileName's extension: every filter but the last is tried, its pattern without
// the first character compared with the extension ignoring case. On a match Index is that
// filter and Extension its spelling of the extension (".Par"), and the result is true; otherwise
// Index is the last filter, Extension the file's own, and the result false.
bool SelectFilterByExtension(const std::vector<TFileFilter>& Filters, const std::string& FileName,
                             int& Index, std::string& Extension);

// FileName with its extension (from the last "." of its last component) replaced by Extension.
std::string ChangeFileExt(const std::string& FileName, const std::string& Extension);

// The save dialog's proposal after the user chose Filter: the extension that its pattern names
// (up to the first ";", without "*"), or none for "*.*". DefaultSuffix gets that extension
// without its point (empty for none); the result is FileName's name part with it.
std::string NameForFilter(const TFileFilter& Filter, const std::string& FileName,
                          std::string& DefaultSuffix);

}  // namespace telvo::notewell
