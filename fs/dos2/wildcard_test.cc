/*
 * Runs tables of patterns through the wildcard functions: detection of wildcard characters,
 * expansion to fixed-width fields, refusal messages, and matching against names. The matching test
 * parses its patterns first, so it relies on the expansion that the parsing tests check
 * separately.
 */
#include "fs/dos2/wildcard.h"

#include <gtest/gtest.h>

namespace veltor {
namespace {

TEST(AtariWildcard, HasAtariWildcardSeesStarAndQuestionMark) {
  EXPECT_TRUE(HasAtariWildcard("*.COM"));
  EXPECT_TRUE(HasAtariWildcard("GAME?"));
  EXPECT_TRUE(HasAtariWildcard("A.B*"));
  EXPECT_FALSE(HasAtariWildcard("GAME.COM"));
  EXPECT_FALSE(HasAtariWildcard(""));
}

TEST(AtariWildcard, ParseExpandsBothFields) {
  // The expected fields are written at full width, 8 and 3 characters, so the padding is checked
  // too. `*` and `*.` give the same result, since a missing extension and an empty one both become
  // three spaces. In `ABCDEFGH*` the name is already full and the star adds nothing.
  const struct {
    const char* text;
    const char* name;
    const char* ext;
  } kCases[] = {
      {"*.COM", "????????", "COM"},
      {"GAME?.*", "GAME?   ", "???"},
      {"*.*", "????????", "???"},
      {"*", "????????", "   "},
      {"*.", "????????", "   "},
      {"A*", "A???????", "   "},
      {"?????.BAS", "?????   ", "BAS"},
      {"ABCDEFGH*.X*", "ABCDEFGH", "X??"},
      {"GAME.COM", "GAME    ", "COM"},
      {".PRO", "        ", "PRO"},
      {"A B.C", "A B     ", "C  "},
  };
  for (const auto& c : kCases) {
    // A marker text, to show that a successful parse leaves the caller's string alone.
    std::string error = "untouched";
    const auto p = ParseAtariPattern(c.text, &error);
    ASSERT_TRUE(p.has_value()) << c.text << ": " << error;
    EXPECT_EQ(p->name, c.name) << c.text;
    EXPECT_EQ(p->ext, c.ext) << c.text;
    EXPECT_EQ(error, "untouched") << c.text;
  }
}

TEST(AtariWildcard, ParseRefusesWithAMessage) {
  // The nine characters before the star in `ABCDEFGHI*` are one too many, star not counted.
  // `*.*.*` is refused for its dots before either part is expanded, so the message names the whole
  // pattern.
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"", "the pattern is empty"},
      {"GAMES.LONG", "'GAMES.LONG': the extension has more than 3 characters"},
      {"VERYLONGNAME.COM", "'VERYLONGNAME.COM': the name part has more than 8 characters"},
      {"ABCDEFGHI*", "'ABCDEFGHI*': the name part has more than 8 characters"},
      {"A.B.C", "'A.B.C': the pattern has more than one dot"},
      {"*.*.*", "'*.*.*': the pattern has more than one dot"},
      {"*X.COM", "'*X.COM': the name part has characters after '*'"},
      {"A**", "'A**': the name part has characters after '*'"},
      {"GAME.C*M", "'GAME.C*M': the extension has characters after '*'"},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(ParseAtariPattern(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // A null error pointer must still give a refusal, just without the message.
  EXPECT_FALSE(ParseAtariPattern("A.B.C", nullptr).has_value()) << "no error text wanted";
}

TEST(AtariWildcard, MatchesLikeDos2) {
  // Names and extensions are given without trailing spaces, as the matcher expects them. `G?ME.*`
  // takes G ME because `?` also stands for a space inside a name. `*.*` has `?` in every position,
  // yet TOOLONGNAME fails: its 11 characters exceed the 8 of the field, and so does LONG with 4
  // against 3.
  const struct {
    const char* pattern;
    const char* name;
    const char* ext;
    bool matches;
  } kCases[] = {
      {"*.COM", "GAME", "COM", true},
      {"*.COM", "GAME", "CO", false},
      {"*.COM", "GAME", "", false},
      {"*.COM", "", "COM", true},
      {"GAME?.*", "GAME", "", true},
      {"GAME?.*", "GAME1", "BAS", true},
      {"GAME?.*", "GAME12", "BAS", false},
      {"GAME?.*", "GAMF1", "BAS", false},
      {"*.*", "ANY", "X", true},
      {"*.*", "", "", true},
      {"*.*", "ABCDEFGH", "XYZ", true},
      {"*", "README", "", true},
      {"*", "README", "TXT", false},
      {"A*", "A", "", true},
      {"A*", "AUTORUN", "", true},
      {"A*", "AUTORUN", "SYS", false},
      {"A*", "BA", "", false},
      {"A*.*", "AUTORUN", "SYS", true},
      {"?????.BAS", "GAME", "BAS", true},
      {"?????.BAS", "GAMES", "BAS", true},
      {"?????.BAS", "GAMESX", "BAS", false},
      {"G?ME.*", "GAME", "X", true},
      {"G?ME.*", "G ME", "X", true},
      {"GAME.COM", "GAME", "COM", true},
      {"GAME.COM", "game", "com", false},
      {"GAME.COM", "GAMES", "COM", false},
      {"GAME", "GAME", "", true},
      {"A B.C", "A B", "C", true},
      {"A B.C", "AB", "C", false},
      {".PRO", "", "PRO", true},
      {".PRO", "X", "PRO", false},
      {"*.*", "TOOLONGNAME", "", false},
      {"*.*", "A", "LONG", false},
  };
  for (const auto& c : kCases) {
    const auto p = ParseAtariPattern(c.pattern, nullptr);
    // ASSERT_TRUE leaves the test on failure, so the empty optional is never dereferenced below.
    ASSERT_TRUE(p.has_value()) << c.pattern;
    EXPECT_EQ(MatchesAtariPattern(*p, c.name, c.ext), c.matches)
        << c.pattern << " vs " << c.name << "." << c.ext;
  }
}

}  // namespace
}  // namespace veltor
