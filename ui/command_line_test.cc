/*
 * Pins how the program path, its folder and the image path come out of either a raw command line
 * or a ready argument list. The raw parser drops quotes and trims outer spaces, while the argument
 * form keeps both, so the two tables expect different results for similar input. A separate test
 * feeds the raw parser paths of several hundred characters.
 */
#include <gtest/gtest.h>

#include "fs/dos2/disk.h"
#include "ui/disk_image_presenter.h"

namespace veltor {
namespace {

struct CommandLineCase {
  const char* line;
  const char* programPath;
  const char* programDir;
  const char* imagePath;
  int nameOffset;
};

// An unquoted program path ends at its first space: C:\Program Files\tool.exe x.atr gives the
// program C:\Program, and the rest, Files\tool.exe x.atr, becomes the image path with offset 6.
TEST(ParseCommandLine, ExampleTableAndEdges) {
  const CommandLineCase cases[] = {
      {R"("C:\Program Files\Disk Tool\tool.exe" "D:\Atari\My Disk.atr")",
       R"(C:\Program Files\Disk Tool\tool.exe)", R"(C:\Program Files\Disk Tool\)",
       R"(D:\Atari\My Disk.atr)", 9},
      {"tool.exe game.xfd   ", "tool.exe", "", "game.xfd", 0},
      {R"(C:\Tools\tool.exe D:\Disks\two words.atr)", R"(C:\Tools\tool.exe)", R"(C:\Tools\)",
       R"(D:\Disks\two words.atr)", 9},
      {R"(C:\Tools\tool.exe "a.atr" "b.atr")", R"(C:\Tools\tool.exe)", R"(C:\Tools\)",
       "a.atr b.atr", 0},
      {"C:/Tools/tool.exe d:/x/y.atr", "C:/Tools/tool.exe", "C:/Tools/", "d:/x/y.atr", 5},
      {R"(C:\Program Files\tool.exe x.atr)", R"(C:\Program)", R"(C:\)",
       R"(Files\tool.exe x.atr)", 6},
      {R"(C:\Tools\tool.exe)", R"(C:\Tools\tool.exe)", R"(C:\Tools\)", "", 0},
      // Edges: empty line, two quotes as the first token, outer spaces, a tab
      // as an ordinary character, a host path with a quoted space.
      {"", "", "", "", 0},
      {R"("" tool.exe x.atr)", "tool.exe", "", "x.atr", 0},
      {"   tool.exe    x.atr  ", "tool.exe", "", "x.atr", 0},
      {"tool.exe\tx.atr", "tool.exe\tx.atr", "", "", 0},
      {R"(/usr/lib/veltor/veltor "/home/u/My Disks/a.atr")", "/usr/lib/veltor/veltor",
       "/usr/lib/veltor/", "/home/u/My Disks/a.atr", 17},
      {R"("/opt/my tools/veltor" x")", "/opt/my tools/veltor", "/opt/my tools/", "x", 0},
  };
  for (const CommandLineCase& c : cases) {
    CommandLineFields f;
    f.captionOffset = 99;  // every field is set afresh
    ParseCommandLine(c.line, f);
    EXPECT_EQ(f.programPath, c.programPath) << c.line;
    EXPECT_EQ(f.programDir, c.programDir) << c.line;
    EXPECT_EQ(f.imagePath, c.imagePath) << c.line;
    EXPECT_EQ(f.nameOffset, c.nameOffset) << c.line;
    // Equal offsets start the caption at the file name. ToggleCaption needs this start, as its XOR
    // then switches between nameOffset and 0.
    EXPECT_EQ(f.captionOffset, c.nameOffset) << c.line;
  }
}

TEST(ParseCommandLine, LongPathsAreKeptWhole) {
  // The folder comes to 302 characters and the image path to 606, so a buffer of a few hundred
  // would cut it.
  const std::string dir = "/" + std::string(300, 'd') + "/";
  const std::string image = dir + std::string(300, 'i') + ".atr";
  CommandLineFields f;
  ParseCommandLine(dir + "veltor " + image, f);
  EXPECT_EQ(f.programDir, dir);
  EXPECT_EQ(f.imagePath, image);
  EXPECT_EQ(f.nameOffset, static_cast<int>(dir.size()));
}


TEST(FieldsFromArguments, TheOneArgumentIsTheImagePathExactly) {
  const struct {
    std::vector<std::string> args;
    const char* programDir;
    const char* imagePath;
    int nameOffset;
  } kCases[] = {
      {{"/usr/bin/veltor", "a\"b.atr"}, "/usr/bin/", "a\"b.atr", 0},
      {{"/opt/my tools/veltor", "/home/u/My Disks/x  y.atr"}, "/opt/my tools/",
       "/home/u/My Disks/x  y.atr", 17},
      {{"/usr/bin/veltor", " lead and trail .atr "}, "/usr/bin/", " lead and trail .atr ", 0},
      {{"/usr/bin/veltor", "\"quoted\".atr"}, "/usr/bin/", "\"quoted\".atr", 0},
      {{"/usr/bin/veltor", "My", "Disk.atr"}, "/usr/bin/", "My Disk.atr", 0},
      {{"/usr/bin/veltor"}, "/usr/bin/", "", 0},
      {{"veltor", "d/x.atr"}, "", "d/x.atr", 2},
      {{}, "", "", 0},
  };
  for (const auto& c : kCases) {
    CommandLineFields f;
    f.captionOffset = 99;  // every field is set afresh
    FieldsFromArguments(c.args, f);
    // The last row has no arguments at all, so back() and args[0] are guarded; the fields must
    // then be empty or 0.
    const std::string row = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(f.programPath, c.args.empty() ? "" : c.args[0]) << row;
    EXPECT_EQ(f.programDir, c.programDir) << row;
    EXPECT_EQ(f.imagePath, c.imagePath) << row;
    EXPECT_EQ(f.nameOffset, c.nameOffset) << row;
    EXPECT_EQ(f.captionOffset, c.nameOffset) << row;
  }
}

}  // namespace
}  // namespace veltor
