// Atari DOS 2 wildcards in file names: `*.COM`, `GAME?.*`, `*.*`.
//
// A pattern is NAME[.EXT]. Each part is expanded to its fixed field width
// (8 for the name, 3 for the extension), the way DOS 2 does it:
//   - `?` matches any one character, including the padding space, so `GAME?`
//     matches GAME and GAME1 but not GAME12;
//   - `*` matches the rest of its field (anything, including nothing);
//   - other characters match exactly (case-sensitive, as names are stored)
//     and the rest of a field without `*` must be padding;
//   - without a dot the extension is empty and matches only names without
//     an extension: `*` matches files without extension, `*.*` matches all.
// Characters after a `*` in the same field are refused, not ignored: DOS 2
// would skip them, so `*X.COM` would quietly match every .COM file, which is
// not what its writer meant (and dangerous for a delete).
// A pattern without `?` or `*` is valid too and matches exactly one name.
#pragma once

#include <optional>
#include <string>

namespace veltor {

// The expanded fields: name is 8 characters, ext 3; '?' matches any
// character, every other character (including the padding space) itself.
struct AtariPattern {
  std::string name;
  std::string ext;
  bool operator==(const AtariPattern&) const = default;
};

// True when text holds `*` or `?`.
bool HasAtariWildcard(const std::string& text);

// The pattern, or nullopt with *error (if not null) set to a message that
// quotes the text, e.g. "'GAMES.LONG': the extension has more than 3
// characters". The error texts:
//   "the pattern is empty"
//   "'T': the pattern has more than one dot"
//   "'T': the name part has more than 8 characters"
//   "'T': the extension has more than 3 characters"
//   "'T': the name part has characters after '*'"
//   "'T': the extension has characters after '*'"
// Lengths count the characters before a `*` (`ABCDEFGH*` is valid).
std::optional<AtariPattern> ParseAtariPattern(const std::string& text, std::string* error);

// True when the entry name/ext matches. name and ext are the listing's
// cleaned texts (ListedEntry::name, ::ext: trailing spaces cut); a text
// longer than its field never matches.
bool MatchesAtariPattern(const AtariPattern& pattern, const std::string& name,
                         const std::string& ext);

}  // namespace veltor
