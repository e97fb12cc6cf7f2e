// Atari DOS 2 wildcards: expand a pattern to the 8+3 fields, then compare
// position by position against the space-padded entry name.
#include "fs/dos2/wildcard.h"

#include "fs/dos2/entry.h"

namespace veltor {

namespace {

constexpr char kAnyChar = '?';
constexpr char kRestOfField = '*';

// Expands one part into *field (width characters). Returns the error
// message's tail, or an empty text when the part is valid.
std::string ExpandField(const std::string& part, int width, const char* what,
                        std::string* field) {
  const size_t star = part.find(kRestOfField);
  // Without a star, find returns npos and substr takes the whole part, so fixed holds the literal
  // characters either way.
  const std::string fixed = part.substr(0, star);
  if (fixed.size() > static_cast<size_t>(width)) {
    return std::string("the ") + what + " has more than " + std::to_string(width) +
           " characters";
  }
  // The npos test has to come first: npos + 1 wraps to 0, which would refuse every non-empty part
  // without a star. In `A**` the first star is not the last character, so it is refused here.
  if (star != std::string::npos && star + 1 != part.size()) {
    return std::string("the ") + what + " has characters after '*'";
  }
  *field = fixed;
  // The length check above ensures that this only pads, never cuts: `A*` becomes A and seven `?`,
  // while `GAME` gets four spaces.
  field->resize(static_cast<size_t>(width), star == std::string::npos ? ' ' : kAnyChar);
  return {};
}

// Positions past the end of text compare as spaces. `GAME?` expands to GAME, `?` and three spaces,
// so GAME12 fails at index 5, where 2 meets a space.
bool MatchesField(const std::string& pattern, const std::string& text) {
  if (text.size() > pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (pattern[i] != kAnyChar && pattern[i] != c) return false;
  }
  return true;
}

}  // namespace

bool HasAtariWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

std::optional<AtariPattern> ParseAtariPattern(const std::string& text, std::string* error) {
  // Lets each refusal return in one statement; *error is written only on failure.
  auto fail = [&](const std::string& why) -> std::optional<AtariPattern> {
    if (error) *error = "'" + text + "': " + why;
    return std::nullopt;
  };
  if (text.empty()) {
    if (error) *error = "the pattern is empty";
    return std::nullopt;
  }
  const size_t dot = text.find('.');
  if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos) {
    return fail("the pattern has more than one dot");
  }
  const std::string namePart = text.substr(0, dot);
  const std::string extPart = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  AtariPattern pattern;
  std::string why = ExpandField(namePart, kNameLength, "name part", &pattern.name);
  // The extension is expanded only if the name part passed, so a pattern with two bad parts
  // reports the name.
  if (why.empty()) why = ExpandField(extPart, kExtLength, "extension", &pattern.ext);
  if (!why.empty()) return fail(why);
  return pattern;
}

bool MatchesAtariPattern(const AtariPattern& pattern, const std::string& name,
                         const std::string& ext) {
  return MatchesField(pattern.name, name) && MatchesField(pattern.ext, ext);
}

}  // namespace veltor
