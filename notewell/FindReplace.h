#pragma once
// Searching and replacing in the editor's text with the options of its find and replace dialogs:
// case, whole words, regular expressions, direction, scope (the whole text or the selection) and
// origin (from the caret or from the start of the scope). Positions are byte offsets in the UTF-8
// text, as the text control counts them. Regular expressions are Perl-compatible; "^" and "$" are
// the starts and ends of lines (CR LF, LF or CR), and a replacement may name the groups ($1, ${1},
// $&; $$ is a dollar sign). A search that the matcher gives up on (a pattern that would take too
// long) is reported, not run without end.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  // The groups of a regular expression (start and length; an unset group has npos as start).
  std::vector<std::pair<std::size_t, std::size_t>> Groups;
  bool operator==(const TTextMatch&) const = default;
};

class TTextSearch {
 public:
  // False, with Error set, for an empty pattern or a regular expression that does not compile.
  bool Prepare(const std::string& Pattern, const TSearchOptions& Options, std::string& Error);

  // Every match in Text[Begin, End), left to right, none overlapping another; the text around the
  // range still decides whole words. False, with Error set, when the matcher gave up.
  bool Matches(std::string_view Text, std::size_t Begin, std::size_t End,
               std::vector<TTextMatch>& Found, std::string& Error) const;
  // The first match at or after From (backward: the last that ends at or before From) within
  // Text[Begin, End); false with Error set when the matcher gave up.
  bool Next(std::string_view Text, std::size_t Begin, std::size_t End, std::size_t From,
            std::optional<TTextMatch>& Match, std::string& Error) const;
  // What Replacement becomes for the match M (the groups of a regular expression filled in).
  std::string ReplacementFor(std::string_view Text, const TTextMatch& M,
                             const std::string& Replacement) const;

  const TSearchOptions& Options() const { return FOptions; }

 private:
  struct TRegex;
  std::string FPattern;
  TSearchOptions FOptions;
  std::shared_ptr<const TRegex> FRegex;
};

// Replaces every match in Text[Begin, End) by Replacement; returns the number replaced, or -1
// with Error set and Text unchanged when the matcher gave up.
int ReplaceAllMatches(std::string& Text, std::size_t Begin, std::size_t End,
                      const TTextSearch& Search, const std::string& Replacement,
                      std::string& Error);

}  // namespace telvo::notewell
