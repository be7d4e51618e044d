#pragma once
// Searching and replacing in the editor's text with the options of its find and replace dialogs:
// case, whole words, regular expressions, direction, scope (the whole text or the selection) and
// origin (from the caret or from the start of the scope). Positions are byte offsets in the UTF-8
// text, as the text control counts them. A regular expression (ECMAScript) matches within one
// line; its replacement may name the groups ($1, $&).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvo::notewell {

struct TSearchOptions {
  bool CaseSensitive = false;
  bool WholeWords = false;
  bool RegularExpression = false;
  bool Backward = false;
  bool SelectedOnly = false;  // scope: the selection instead of the whole text
  bool EntireScope = false;   // origin: the scope's start (its end backward) instead of the caret
};

struct TTextMatch {
  std::size_t Start = 0;
  std::size_t Length = 0;
  bool operator==(const TTextMatch&) const = default;
};

class TTextSearch {
 public:
  // False, with Error set, for an empty pattern or a regular expression that does not compile.
  bool Prepare(const std::string& Pattern, const TSearchOptions& Options, std::string& Error);

  // Every match in Text[Begin, End), left to right, none overlapping another; the text around the
  // range still decides whole words.
  std::vector<TTextMatch> Matches(std::string_view Text, std::size_t Begin, std::size_t End) const;
  // The first match at or after From (backward: the last that ends at or before From) within
  // Text[Begin, End).
  std::optional<TTextMatch> Next(std::string_view Text, std::size_t Begin, std::size_t End,
                                 std::size_t From) const;
  // What Replacement becomes for the match M (the groups of a regular expression filled in).
  std::string ReplacementFor(std::string_view Text, TTextMatch M,
                             const std::string& Replacement) const;

  const TSearchOptions& Options() const { return FOptions; }

 private:
  struct TRegex;
  std::string FPattern;
  TSearchOptions FOptions;
  std::shared_ptr<const TRegex> FRegex;
};

// Replaces every match in Text[Begin, End) by Replacement; returns the number replaced.
int ReplaceAllMatches(std::string& Text, std::size_t Begin, std::size_t End,
                      const TTextSearch& Search, const std::string& Replacement);

}  // namespace telvo::notewell
