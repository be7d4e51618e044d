/*
 * Holds the dialogs' lists of file types and converts between a file name and the type that fits
 * it. One table feeds both lists, each built at its first use and then shared by reference.
 * SelectFilterByExtension goes from a name to a list index, NameForFilter from a chosen filter to
 * a name, and both rely on the same rule for what an extension is.
 */
#include "notewell/FileFilters.h"

#include <algorithm>
#include <filesystem>

#include "core/TextHelpers.h"

namespace telvo::notewell {

namespace {

std::vector<TFileFilter> AllFilters(bool WithGeometry) {
  std::vector<TFileFilter> F = {
      {"Parametric files (*.Par)", "*.Par"},
      {"Surface files (*.Sur)", "*.Sur"},
      {"Geometry files (*.Sur) and (*.Par)", "*.Sur;*.Par"},
      {"Material Library (Material.Li8)", "Material.Li8"},
      {"ASCII text HRTF files (*.ASCII_HRTF)", "*.ASCII_HRTF"},
      {"Source Receiver Script file (*.SouRecScript)", "*.SouRecScript"},
      {"Audio Effects File (Telvo Bacth file *.Afx)", "*.Afx"},
      {"eXtended Markup Files (*.XML)", "*.XML"},
      {"Text file (*.txt)", "*.txt"},
      {"All files (*.*)", "*.*"},
  };
  // Removes the combined geometry entry by its position, so it must stay third in the table. "All
  // files" must stay last, because SelectFilterByExtension falls back to the last entry.
  if (!WithGeometry) F.erase(F.begin() + 2);
  return F;
}

// The extension of the last path component, from its last "." (empty when none).
std::string ExtractFileExt(const std::string& FileName) {
  const std::size_t Slash = FileName.find_last_of('/');
  const std::size_t Dot = FileName.find_last_of('.');
  // A point before the last slash belongs to a folder: "a.b/room" has no extension.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  return FileName.substr(Dot);
}

}  // namespace

const std::vector<TFileFilter>& OpenFileFilters() {
  static const std::vector<TFileFilter> Filters = AllFilters(true);
  return Filters;
}

const std::vector<TFileFilter>& SaveFileFilters() {
  static const std::vector<TFileFilter> Filters = AllFilters(false);
  return Filters;
}

bool SelectFilterByExtension(const std::vector<TFileFilter>& Filters, const std::string& FileName,
                             int& Index, std::string& Extension) {
  const std::string Ext = AsciiUpperCase(ExtractFileExt(FileName));
  // I + 1 < size() leaves out the last filter and also holds for an empty list, where size() - 1
  // would wrap round.
  for (std::size_t I = 0; I + 1 < Filters.size(); ++I) {
    // "*.Par" becomes ".Par". The combined pattern becomes ".Sur;*.Par" and the fixed name
    // "aterial.Li8"; neither can equal an extension, which begins with its only point, so these
    // two are never chosen here.
    const std::string Candidate = Filters[I].Pattern.substr(std::min<std::size_t>(1, Filters[I].Pattern.size()));
    if (AsciiUpperCase(Candidate) == Ext) {
      Index = static_cast<int>(I);
      Extension = Candidate;
      return true;
    }
  }
  Index = static_cast<int>(Filters.size()) - 1;
  Extension = ExtractFileExt(FileName);
  return false;
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Extension) {
  // Cuts by length from the end: "a.b/room.Par" with ".Sur" gives "a.b/room.Sur", and a name
  // without extension just gets the new one.
  return FileName.substr(0, FileName.size() - ExtractFileExt(FileName).size()) + Extension;
}

std::string NameForFilter(const TFileFilter& Filter, const std::string& FileName,
                          std::string& DefaultSuffix) {
  // A filter for one fixed name proposes that name.
  if (Filter.Pattern.find('*') == std::string::npos) {
    const std::string Ext = ExtractFileExt(Filter.Pattern);
    DefaultSuffix = Ext.empty() ? std::string() : Ext.substr(1);
    return Filter.Pattern;
  }
  std::string Ext = Filter.Pattern.substr(0, Filter.Pattern.find(';'));
  Ext.erase(std::remove(Ext.begin(), Ext.end(), '*'), Ext.end());
  // "*.*" is only "." once the stars are gone, which means no extension; "Room.Par" is then
  // proposed as "Room".
  if (Ext == ".") Ext.clear();
  DefaultSuffix = Ext.empty() ? std::string() : Ext.substr(1);
  const std::string Name = std::filesystem::path(FileName).filename().string();
  return ChangeFileExt(Name, Ext);
}

}  // namespace telvo::notewell
