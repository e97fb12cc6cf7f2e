/*
 * Checks the configuration parser from text to lookup, then the loader with real files in
 * temporary directories. The parsing tests feed text through Parse and flatten the result with
 * Simplify, so that tables of expected rules can be compared field by field. EndRunIfFailed turns
 * a fatal Status into a FatalErrorException, which the failure tests catch to compare the message.
 * The loading tests make their own directory and pass its path with a final slash, because the
 * loader simply joins the folder and the file name.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "config/file_types.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

// A fatal status throws here, so a test that expects valid text fails at once and never compares
// half-filled rules.
FileTypeRules Parse(const std::string& text) {
  ScriptedPlatform ui;
  FileTypeRules rules;
  EndRunIfFailed(ui, ParseFileTypeConfig(text, rules));
  return rules;
}

struct Rule {
  int type;
  std::string list, temp, command;
};

std::vector<Rule> Simplify(const FileTypeRules& rules) {
  std::vector<Rule> out;
  for (const auto& r : rules) {
    out.push_back({r.typeNumber, r.extensionList, r.tempNameTemplate, r.commandTemplate});
  }
  return out;
}

TEST(FileTypeConfig, RuleLines) {
  // The cases cover missing and extra bars, a CR at the end and in the middle, tags that straddle
  // a space in the tag list, and lines ignored because their fourth character isn't ':'.
  const struct {
    const char* line;
    std::vector<Rule> rules;
  } kCases[] = {
      {"TXT:TXT,DOC,LST|$.txt", {{5, ",TXT,DOC,LST,", "$.txt", ""}}},
      {"RUN:COM,EXE,XEX|$|$runner.exe", {{1, ",COM,EXE,XEX,", "$", "$runner.exe"}}},
      {"FNT:FNT,SET", {{3, ",FNT,SET,", "", ""}}},
      {"SYS:", {{4, ",,", "", ""}}},
      {"MUS:MUS|$|$player.exe|x", {{9, ",MUS,", "$", "$player.exe|x"}}},
      {"RUN:COM", {{1, ",COM,", "", ""}}},
      {"RUN:COM|$", {{1, ",COM,", "$", ""}}},
      {"RUN:COM|$|a|b", {{1, ",COM,", "$", "a|b"}}},
      {"TXT: TXT", {{5, ", TXT,", "", ""}}},
      {"SPC:DAT\r", {{10, ",DAT,", "", ""}}},
      {"PIC:PIC|a\rb|c", {{8, ",PIC,", "a", ""}}},
      {"UN :X", {{1, ",X,", "", ""}}},
      {" OB:X", {{1, ",X,", "", ""}}},
      {"BJ :X", {{2, ",X,", "", ""}}},
      {"T S:X", {{3, ",X,", "", ""}}},
      {"S S:X", {{9, ",X,", "", ""}}},
      {"; one comment line", {}},
      {"# another", {}},
      {" TXT:TXT", {}},
      {"TXT :TXT", {}},
      {"TXT", {}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    const auto got = Simplify(Parse(c.line));
    // This has to be an ASSERT: with fewer rules than expected, the loop below would index past
    // the end of the table.
    ASSERT_EQ(got.size(), c.rules.size()) << c.line;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.rules[i].type) << c.line;
      EXPECT_EQ(got[i].list, c.rules[i].list) << c.line;
      EXPECT_EQ(got[i].temp, c.rules[i].temp) << c.line;
      EXPECT_EQ(got[i].command, c.rules[i].command) << c.line;
    }
  }
}

TEST(FileTypeConfig, UnknownTagIsFatal) {
  // The last case gives its lengths explicitly, since a C string would stop at the NUL and lose
  // the rest of the tag.
  const struct {
    std::string line;
    std::string tag;
  } kCases[] = {
      {"REM: a remark", "REM"},
      {"txt:TXT", "txt"},
      {"TX\r:TXT", "TX\r"},
      {std::string("A\0B:X", 5), std::string("A\0B", 3)},
  };
  for (const auto& c : kCases) {
    ScriptedPlatform ui;
    FileTypeRules rules;
    try {
      // A valid line goes first, so the error is shown to come from a later line too, not just
      // from the start of the text.
      EndRunIfFailed(ui, ParseFileTypeConfig("TXT:TXT\n" + c.line + "\n", rules));
      ADD_FAILURE() << "no fatal error for " << c.line;
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, "Error: Bad line in config file. Unknown tag '" + c.tag + "'.") << c.line;
      EXPECT_EQ(e.caption, "Fatal Error") << c.line;
    }
  }
}

TEST(FileTypeConfig, LineEndsAndLongLines) {
  const std::string lf = "TXT:TXT,DOC|$.txt\n; note\nRUN:COM|$|$r\n";
  const std::string crlf = "TXT:TXT,DOC|$.txt\r\n; note\r\nRUN:COM|$|$r\r\n";
  const std::string noFinalLf = "TXT:TXT,DOC|$.txt\n; note\nRUN:COM|$|$r";
  // Both variants must give the same two rules as the LF text: the CR is cut off, and the last
  // line counts without its LF.
  for (const std::string* text : {&crlf, &noFinalLf}) {
    const auto a = Simplify(Parse(lf));
    const auto b = Simplify(Parse(*text));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(b[i].type, a[i].type) << i;
      EXPECT_EQ(b[i].list, a[i].list) << i;
      EXPECT_EQ(b[i].temp, a[i].temp) << i;
      EXPECT_EQ(b[i].command, a[i].command) << i;
    }
  }

  // 4100 characters: a line of 4095, then one of 5 that is a rule line of its own.
  const std::string longLine = "TXT:" + std::string(4091, 'A') + "PRG:X";
  // "TXT:" and 4091 letters fill the first piece exactly, so PRG:X starts the second. The FNT rule
  // shows that reading goes on normally after the next LF.
  auto rules = Simplify(Parse(longLine + "\nFNT:F"));
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].list, "," + std::string(4091, 'A') + ",");
  EXPECT_EQ(rules[1].type, 7);
  EXPECT_EQ(rules[1].list, ",X,");
  EXPECT_EQ(rules[2].type, 3);
  // The second piece is ignored when its fourth character is not ':'.
  rules = Simplify(Parse("TXT:" + std::string(4096, 'B')));
  ASSERT_EQ(rules.size(), 1u);
  // A line of a million characters: 245 pieces of 4095, none a rule line.
  rules = Simplify(Parse("; " + std::string(1000000, 'C') + "\nSYS:"));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].type, 4);
}

TEST(FileTypeConfig, LookupTakesTheFirstRuleWithTheWholeItem) {
  // COM stands in two rules and must give the first. The list ",DOS" is stored as ",,DOS,", which
  // holds the key ",," of an empty extension, so that one gives type 4 although later rules would
  // match as well.
  const FileTypeRules rules = Parse(
      "RUN:COM,EXE\nOBJ:COMX,com\nTXT:COM|$.txt\nSYS:,DOS\nPRG:A,,B\nPIC:,\n");
  const struct {
    const char* ext;
    int type;
  } kCases[] = {
      {"COM", 1}, {"EXE", 1}, {"COMX", 2}, {"com", 2}, {"CO", 0},
      {"DOS", 4}, {"", 4},    {"A", 7},    {"B", 7},   {"X", 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(GetFileTypeNumber(rules, c.ext), c.type) << c.ext;
  }
  // The result points into the vector passed in and isn't a copy, so the addresses are compared.
  EXPECT_EQ(LookupFileType(rules, "COM"), &rules[0]);
  EXPECT_EQ(LookupFileType(rules, "ZZZ"), nullptr);
  EXPECT_EQ(GetFileTypeNumber({}, "COM"), 0);
}

TEST(FileTypeConfig, LoadReadsBesideTheProgram) {
  TempDir dir;
  ScriptedPlatform ui;
  // The old rule is there to show that loading replaces the contents instead of adding to them.
  FileTypeRules rules{{1, ",OLD,", "", ""}};
  WriteHostFile(dir.File("veltor.cfg"), {'T', 'X', 'T', ':', 'T', 'X', 'T'});
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, dir.path() + "/", rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].extensionList, ",TXT,");

  // An empty file is valid and gives no rules; only an unreadable one is fatal.
  WriteHostFile(dir.File("veltor.cfg"), {});
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, dir.path() + "/", rules));
  EXPECT_TRUE(rules.empty());
}

TEST(FileTypeConfig, AnInstalledTreeKeepsItInShare) {
  TempDir dir;
  ScriptedPlatform ui;
  FileTypeRules rules;
  ::mkdir(dir.File("bin").c_str(), 0700);
  ::mkdir(dir.File("share").c_str(), 0700);
  ::mkdir(dir.File("share/veltor").c_str(), 0700);
  // The loader reaches this file as bin/../share/veltor/veltor.cfg, which resolves only because
  // bin itself exists.
  WriteHostFile(dir.File("share/veltor/veltor.cfg"), {'S', 'Y', 'S', ':', 'S', 'Y', 'S'});
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, dir.File("bin") + "/", rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].extensionList, ",SYS,");
  // One beside the program comes first.
  WriteHostFile(dir.File("bin/veltor.cfg"), {'T', 'X', 'T', ':', 'T', 'X', 'T'});
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, dir.File("bin") + "/", rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].extensionList, ",TXT,");
}

TEST(FileTypeConfig, MissingFileIsFatal) {
  TempDir dir;
  ScriptedPlatform ui;
  FileTypeRules rules;
  // The first folder doesn't exist, the second exists without the file. Both must name the path
  // beside the program, not the installed place that was tried last.
  for (const std::string& programDir : {dir.path() + "/none/", dir.path() + "/"}) {
    try {
      EndRunIfFailed(ui, LoadFileTypeConfig(ui, programDir, rules));
      ADD_FAILURE() << programDir;
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, "Error: Can't read " + programDir + "veltor.cfg") << programDir;
      EXPECT_EQ(e.caption, "Fatal Error");
    }
  }
}

TEST(FileTypeConfig, EmptyProgramDirMeansTheCurrentDirectory) {
  TempDir dir;
  ScriptedPlatform ui;
  FileTypeRules rules;
  WriteHostFile(dir.File("veltor.cfg"), {'S', 'Y', 'S', ':'});
  // With a null buffer getcwd allocates the string itself, hence the free below.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, "", rules));
  // The working directory belongs to the whole process. It is restored before the rules are
  // checked, so a failed check can't leave later tests in a directory that is gone.
  ASSERT_EQ(chdir(old), 0);
  free(old);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].typeNumber, 4);
}

}  // namespace
}  // namespace veltor::test
