#pragma once
// The auto-replace list of the editor: abbreviations that are replaced by their full words as
// the user types a word separator after them ("thsi" and a blank give "this" and the blank). The
// list is kept in a text file, one abbreviation, an equals sign and its replacement a line.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvo::notewell {

class TAutoReplaceList {
 public:
  using TEntry = std::pair<std::string, std::string>;  // abbreviation, replacement

  // The built-in list: "ad=add", "thsi=this" and "gte=get".
  TAutoReplaceList();

  const std::vector<TEntry>& Entries() const { return FEntries; }
  // Takes the entries in their order; empty abbreviations are dropped, and of two entries with
  // the same abbreviation the first stays.
  void SetEntries(const std::vector<TEntry>& Entries);

  // The replacement of Word (compared with its case); nullopt when Word is no abbreviation.
  std::optional<std::string> Replacement(std::string_view Word) const;

  // Replaces the list by the file's lines (CR LF or LF; lines without an equals sign or with
  // nothing before it are skipped; the replacement is everything after the first equals sign).
  // False, with Error set and the list unchanged, when the file cannot be read.
  bool LoadFromFile(const std::string& FileName, std::string& Error);
  // Writes the list with CR LF line ends; false, with Error set and the old file kept, on failure.
  bool SaveToFile(const std::string& FileName, std::string& Error) const;

  // The list as the file holds it, and read back.
  std::string Text() const;
  void SetText(std::string_view Text);

 private:
  std::vector<TEntry> FEntries;
};

// A character that ends a word: anything but letters, digits, the underscore and the bytes of
// non-ASCII characters.
bool IsWordSeparator(char C);

// What auto replace does when a separator was typed behind Line (the line's text up to the
// separator, UTF-8): the byte offset in Line of the word before it, its length and its
// replacement; nullopt when that word is no abbreviation.
struct TAutoReplacement {
  std::size_t Start = 0;
  std::size_t Length = 0;
  std::string Text;
};
std::optional<TAutoReplacement> AutoReplacementBefore(const TAutoReplaceList& List,
                                                      std::string_view Line);

}  // namespace telvo::notewell
