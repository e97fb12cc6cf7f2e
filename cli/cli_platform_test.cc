/*
 * Tests the progress line and the answering of questions without running the program. A clock
 * variable replaces real time and a temporary file stands in for the terminal, so the exact bytes
 * drawn can be compared; answers are checked together with what reached stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "cli/cli_platform.h"

namespace veltor {
namespace {

// Reads from the start to the end of the file, which leaves the position there, so the next draw
// is appended.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(TerminalProgress, DrawsOnlyAfterTheDelayAndClearsItsLine) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // The delay is 1.0 second, so nothing is drawn at 100.5. At 101.1 the line appears, 101.11 falls
  // within the redraw interval, and 101.31 draws again with the second item's own byte count.
  double now = 100.0;
  {
    TerminalProgress progress(out, "put", [&] { return now; });
    progress.Update(0, 3, "a.txt");
    now += 0.5;
    progress.AddBytes(4096);
    EXPECT_EQ(Contents(out), "") << "short work shows nothing";
    now += 0.6;
    progress.AddBytes(2 * 1024 * 1024);
    EXPECT_EQ(Contents(out), "\rput 1/3 a.txt 2.0 MB\033[K");
    now += 0.01;
    progress.Update(1, 3, "b.txt");
    EXPECT_EQ(Contents(out), "\rput 1/3 a.txt 2.0 MB\033[K") << "redrawn at most 10 times a second";
    now += 0.2;
    progress.AddBytes(10 * 1024);
    EXPECT_EQ(Contents(out), "\rput 1/3 a.txt 2.0 MB\033[K\rput 2/3 b.txt 10 KB\033[K");
  }
  EXPECT_EQ(Contents(out), "\rput 1/3 a.txt 2.0 MB\033[K\rput 2/3 b.txt 10 KB\033[K\r\033[K");
  std::fclose(out);
}

TEST(TerminalProgress, NothingOutsideATerminal) {
  EXPECT_EQ(MakeProgress(stderr, false, "put"), nullptr);
  EXPECT_NE(MakeProgress(stderr, true, "put"), nullptr);
}

// Questions are answered by id: a preset one silently, the mount's
// bad-count question with read-only, any other with --yes or "no change".
TEST(CliPlatform, AnswersQuestionsByTheirId) {
  const struct {
    const char* name;
    bool yes;
    bool preset;
    MessageId id;
    Answer answer;
    bool printed;
  } kCases[] = {
      {"preset", false, true, MessageId::kImportReplace, Answer::kYes, false},
      {"bad count", false, false, MessageId::kBadSectorCount, Answer::kYes, true},
      {"no --yes", false, false, MessageId::kImportReplace, Answer::kCancel, true},
      {"--yes", true, false, MessageId::kImportReplace, Answer::kYes, true},
      {"no --yes, OK/Cancel", false, false, MessageId::kProtectOnQuestion, Answer::kCancel, true},
      {"a notice", false, false, MessageId::kReadOnlyImage, Answer::kOk, true},
  };
  // Each case gets a fresh platform, so no preset answer or flag carries over. The expected text
  // is built from the message table, not copied here.
  for (const auto& c : kCases) {
    CliPlatform ui(0, nullptr);
    ui.yes = c.yes;
    if (c.preset) ui.presetAnswers[c.id] = Answer::kYes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowBox(ui, c.id, {"a", "b"}), c.answer) << c.name;
    const std::string printed = testing::internal::GetCapturedStderr();
    const MessageEntry& entry = Message(c.id);
    EXPECT_EQ(printed, c.printed ? "veltor-cli: " + std::string(entry.caption) + ": " +
                                       MessageText(c.id, {"a", "b"}) + "\n"
                                 : "")
        << c.name;
  }
}

}  // namespace
}  // namespace veltor
