/*
 * Keeps an ordered list of abbreviations and looks up the word just before a typed separator in
 * it. Text from a file or a caller is parsed into pairs, which SetEntries filters before they
 * become the list. Lookups scan that list from the front and leave it unchanged.
 */
#include "notewell/AutoReplace.h"

#include <algorithm>

#include "core/FileHelpers.h"
#include "notewell/EditorFiles.h"

namespace telvo::notewell {

TAutoReplaceList::TAutoReplaceList() : FEntries{{"ad", "add"}, {"thsi", "this"}, {"gte", "get"}} {}

void TAutoReplaceList::SetEntries(const std::vector<TEntry>& Entries) {
  FEntries.clear();
  for (const TEntry& E : Entries) {
    if (E.first.empty()) continue;
    // Linear search of what was kept so far: "ad=add" followed by "ad=advert" leaves only "add".
    const bool Known = std::any_of(FEntries.begin(), FEntries.end(),
                                   [&E](const TEntry& Old) { return Old.first == E.first; });
    if (!Known) FEntries.push_back(E);
  }
}

std::optional<std::string> TAutoReplaceList::Replacement(std::string_view Word) const {
  for (const TEntry& E : FEntries)
    if (E.first == Word) return E.second;
  return std::nullopt;
}

void TAutoReplaceList::SetText(std::string_view Text) {
  std::vector<TEntry> Entries;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Pos, End - Pos);
    // Text() ends lines with CR LF, so without this the CR would become part of the replacement.
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    const std::size_t Equals = Line.find('=');
    // "a=b=c" maps "a" to "b=c"; "=x" has Equals 0 and is skipped.
    if (Equals != std::string_view::npos && Equals > 0)
      Entries.emplace_back(std::string(Line.substr(0, Equals)), std::string(Line.substr(Equals + 1)));
    // Without a final line feed End is Text.size(), so Pos passes the end and the loop stops.
    Pos = End + 1;
  }
  SetEntries(Entries);
}

std::string TAutoReplaceList::Text() const {
  std::string Text;
  for (const TEntry& E : FEntries) Text += E.first + "=" + E.second + "\r\n";
  return Text;
}

bool TAutoReplaceList::LoadFromFile(const std::string& FileName, std::string& Error) {
  std::string Text;
  if (!ReadEditorFile(FileName, Text, Error)) return false;
  SetText(Text);
  return true;
}

bool TAutoReplaceList::SaveToFile(const std::string& FileName, std::string& Error) const {
  return ReplaceFileAtomically(FileName, Text(), Error) == TReplaceFileResult::Replaced;
}

bool IsWordSeparator(char C) {
  const auto U = static_cast<unsigned char>(C);
  // Bytes of multi-byte UTF-8 characters count as word parts, so the backward scan never stops
  // inside one.
  if (U >= 0x80) return false;
  return !((C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_');
}

std::optional<TAutoReplacement> AutoReplacementBefore(const TAutoReplaceList& List,
                                                      std::string_view Line) {
  // For "say thsi" Start moves from 8 to 4, giving offset 4, length 4 and "this".
  std::size_t Start = Line.size();
  while (Start > 0 && !IsWordSeparator(Line[Start - 1])) --Start;
  if (Start == Line.size()) return std::nullopt;
  const std::string_view Word = Line.substr(Start);
  const std::optional<std::string> Text = List.Replacement(Word);
  if (!Text) return std::nullopt;
  return TAutoReplacement{Start, Word.size(), *Text};
}

}  // namespace telvo::notewell
