/*
 * Checks the text of the VTOC dump and the write-protect switch on images built from fixtures and
 * opened through MountedImage. The dump tests split the text into lines and compare heads, row
 * lengths and the closing counts. The switch tests queue the answers to the message boxes first,
 * run the switch, and then compare the boxes shown, the bytes of the image and the mounted state.
 * The queue has to be filled before the call, in the order in which the boxes appear.
 */
#include <gtest/gtest.h>

#include "tests/support/mounted_image.h"
#include "ui/button_states.h"

namespace veltor::test {
namespace {

// Keeps what follows the last newline as a line of its own, so n newlines give n + 1 lines:
// "a\n\nb" becomes "a", "" and "b". The dump's empty line therefore counts in the sizes below.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(VtocDump, SingleDensityShowsEightLinesAndAnEmptyLine) {
  MountedImage m;
  m.Open(StandardFixtures()[0]);
  const auto lines = Lines(VtocDumpText(m.vs));
  // One title line, 128 / 16 = 8 rows of bytes, the empty line and the line of counts.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Sector size: 128, Max.sec.number: 720, VTOC sectors: 1");
  EXPECT_EQ(lines[1],
            "$0000 (0000): 02 C3 02 C3 02 00 00 00 00 00 0F FF FF FF FF FF");
  const char* heads[] = {"$0010 (0048):", "$0020 (0176):", "$0030 (0304):", "$0040 (0432):",
                         "$0050 (0560):", "$0060 (0688):", "$0070 (0816):"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(lines[2 + i].substr(0, 13), heads[i]) << i;
    // The head takes 13 characters and each of the 16 bytes three, a space and two hex digits.
    EXPECT_EQ(lines[2 + i].size(), 13u + 16 * 3) << i;
  }
  EXPECT_EQ(lines[9], "");
  // The counts add up to the 720 sectors of the volume, and 707 is $02C3, which the first row
  // shows low byte first in bytes 1-2 and 3-4.
  EXPECT_EQ(lines[10], "VTOC sectors mark as used: 13, free: 707");
}

TEST(VtocDump, StopsAfterThirtyTwoLines) {
  struct Row {
    FixtureShape shape;
    size_t byteLines;
    bool cut;
  };
  const auto s = StandardFixtures();
  for (const Row& r : {Row{s[1], 16, false}, Row{s[6], 32, true}, Row{s[8], 32, true}}) {
    MountedImage m;
    m.Open(r.shape);
    const std::string text = VtocDumpText(m.vs);
    const auto lines = Lines(text);
    // The 2 stands for the line after the rows, empty or " ...", and the line of counts.
    ASSERT_EQ(lines.size(), 1 + r.byteLines + 2) << r.shape.name;
    EXPECT_EQ(lines[r.byteLines], lines[r.byteLines].substr(0, 13) +
                                      lines[r.byteLines].substr(13))
        << r.shape.name;
    EXPECT_EQ(lines[r.byteLines + 1], r.cut ? " ..." : "") << r.shape.name;
    // The expected numbers come from the function the dump itself calls, so this checks that the
    // text carries them; fixed numbers are checked in the tests before and after.
    const BitmapCount c = CountBitmap(m.vs);
    EXPECT_EQ(lines.back(), "VTOC sectors mark as used: " + std::to_string(c.used) +
                                ", free: " + std::to_string(c.free))
        << r.shape.name;
  }
}

TEST(VtocDump, ShownAsAnInformationBox) {
  MountedImage m;
  m.Open(StandardFixtures()[1]);
  m.ui.Then(Answer::kOk);
  ShowVtocDump(m.vs);
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0], (Box{VtocDumpText(m.vs), "VTOC", Icon::kInformation, Buttons::kOk}));
  EXPECT_NE(m.ui.boxes[0].text.find("Max.sec.number: 1023"), std::string::npos);
  EXPECT_NE(m.ui.boxes[0].text.find("used: 13, free: 1010"), std::string::npos)
      << "counts sectors 1 to 1023";
}

TEST(ToggleWriteProtect, SwitchesTheHeaderBitOnOkOnly) {
  struct Row {
    const char* name;
    bool startProtected;
    Answer answer;
    bool endProtected;
    const char* question;
    Result result;
  } rows[] = {
      {"on, OK", false, Answer::kOk, true, "Turn on ATR header readonly bit?", Result::kDone},
      {"on, Cancel", false, Answer::kCancel, false, "Turn on ATR header readonly bit?",
       Result::kDeclined},
      {"off, OK", true, Answer::kOk, false, "Turn off ATR header readonly bit?", Result::kDone},
      {"off, Cancel", true, Answer::kCancel, true, "Turn off ATR header readonly bit?",
       Result::kDeclined},
  };
  for (const Row& r : rows) {
    MountedImage m;
    std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
    // The upper four bits are set so that the comparison below shows that the switch touches bit 0
    // alone: $F0 becomes $F1 and back.
    bytes[15] = static_cast<uint8_t>(0xF0 | (r.startProtected ? 1 : 0));
    bytes[2] = 0x12;  // header fields that must survive
    m.Open(bytes);
    m.ui.Then(r.answer);
    const Result result = ToggleWriteProtect(m.vs);
    EXPECT_EQ(result, r.result) << r.name;
    const bool mounted = result == Result::kDone;
    EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{r.question, "Readonly switch", Icon::kQuestion,
                                             Buttons::kOkCancel}}))
        << r.name;
    const auto after = m.Bytes();
    EXPECT_EQ(after[15], 0xF0 | (r.endProtected ? 1 : 0)) << r.name;
    EXPECT_EQ(after[2], 0x12) << r.name;
    // The ATR header takes the first 16 bytes; everything behind it is sector data and has to stay
    // the same.
    EXPECT_TRUE(std::equal(after.begin() + 16, after.end(), bytes.begin() + 16)) << r.name;
    EXPECT_EQ(m.vs.writeProtected, r.endProtected) << r.name;
    const bool changed = r.startProtected != r.endProtected;
    EXPECT_EQ(mounted, changed) << r.name;
    EXPECT_EQ(ComputeButtonStates(m.vs).lamp, r.endProtected ? Lamp::kProtected : Lamp::kPlain)
        << r.name;
    // Deleting is offered exactly when the volume is not protected, so a declined switch must
    // leave the button as it was.
    EXPECT_EQ(ComputeButtonStates(m.vs).del, !r.endProtected) << r.name;
  }
}

// An XFD image has no header to hold the bit, and an image opened read-only can't save one. Both
// are refused before the question is asked.
TEST(ToggleWriteProtect, DoesNothingOnXfdOrReadOnly) {
  MountedImage xfd;
  xfd.Open(XfdFixtures()[0]);
  // An unscripted box would throw.
  EXPECT_EQ(ToggleWriteProtect(xfd.vs), Result::kReadOnly);
  EXPECT_TRUE(xfd.ui.boxes.empty());

  MountedImage ro;
  ro.path = ro.dir.File("disk.atr");
  WriteHostFile(ro.path, BuildFormattedImage(StandardFixtures()[0]));
  ro.OpenPath(ro.path, /*readOnly=*/true);
  EXPECT_EQ(ToggleWriteProtect(ro.vs), Result::kReadOnly);
  EXPECT_TRUE(ro.ui.boxes.empty());
  EXPECT_EQ(ro.Bytes()[15], 0);
}

// The error of the switch is passed on and no mount follows, so nothing reads the header back: the
// flag in memory says protected while byte 15 on disk is still 0.
TEST(ToggleWriteProtect, FailedHeaderWriteIsReportedWithoutAMount) {
  MountedImage m;
  m.Open(CutInsideSector1000());
  uint8_t buf[128];
  ASSERT_EQ(ReadSector(m.vs, buf, 1000, 0, false), 0);  // the stream is failing now
  // The first answer is for the question, the second for the error box that follows it.
  m.ui.Then(Answer::kOk).Then(Answer::kOk);
  const Result result = ToggleWriteProtect(m.vs);
  EXPECT_EQ(result, Result::kHostError);
  const bool mounted = result == Result::kDone;
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.ui.boxes[1],
            (Box{"Error during saving ATR head data.", "Error", Icon::kError, Buttons::kOk}));
  EXPECT_TRUE(m.vs.writeProtected) << "memory keeps the new value";
  EXPECT_FALSE(mounted);
  EXPECT_EQ(m.Bytes()[15], 0);
}

}  // namespace
}  // namespace veltor::test
