// Text conversion between Atari and host line ends, and through import and
// export when it is switched on.
#include "fs/dos2/text.h"

#include <gtest/gtest.h>

#include "fs/dos2/format.h"
#include "tests/support/mounted_disk.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"

namespace veltor::test {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TextConversion, BothDirections) {
  const struct {
    std::string host, atari;
    std::string hostBack;  // what the Atari text becomes again on the host
  } kCases[] = {
      {"", "", ""},
      {"A\nB\n", "A\x9B" "B\x9B", "A\nB\n"},
      {"A\r\nB\r\n", "A\x9B" "B\x9B", "A\nB\n"},     // CR LF is one line end
      {"A\rB", "A\rB", "A\rB"},                       // a lone CR passes
      {"\r", "\r", "\r"},                              // also at the very end
      {"\r\r\n", "\r\x9B", "\r\n"},
      {"x\ty", "x\x7Fy", "x\ty"},
      {"\x9B\x7F", "\x9B\x7F", "\n\t"},               // bytes that are already Atari
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HostTextToAtari(Bytes(c.host)), Bytes(c.atari)) << testing::PrintToString(c.host);
    std::vector<uint8_t> back = Bytes(c.atari);
    AtariTextToHost(back.data(), back.size());
    EXPECT_EQ(back, Bytes(c.hostBack)) << testing::PrintToString(c.host);
  }
}

TEST(TextConversion, ImportAndExportOnlyWhenSwitchedOn) {
  std::string error;
  MountedDisk d;
  d.Open(BuildBlankImage(*LayoutForFormat("sd", 0, kKindAtr, &error)));
  // Long enough for several sectors, with CR LF pairs across sector ends.
  std::string host;
  for (int i = 0; i < 100; ++i) host += "LINE " + std::to_string(i) + "\r\n\tX\n";
  const std::string path = d.HostFile("text.txt", Bytes(host));

  d.disk.convertText = true;
  ASSERT_EQ(ImportHostFile(d.disk, path), Result::kDone);
  const std::vector<uint8_t> atari = HostTextToAtari(Bytes(host));
  d.disk.convertText = false;
  EXPECT_EQ(ReadEntryBytes(d.disk, 0), atari);  // stored as Atari text
  d.disk.convertText = true;
  std::vector<uint8_t> expected = atari;
  AtariTextToHost(expected.data(), expected.size());
  EXPECT_EQ(ReadEntryBytes(d.disk, 0), expected);

  // Off: the same host file goes in byte for byte.
  d.disk.convertText = false;
  const std::string raw = d.HostFile("raw.txt", Bytes(host));
  ASSERT_EQ(ImportHostFile(d.disk, raw), Result::kDone);
  EXPECT_EQ(ReadEntryBytes(d.disk, 1), Bytes(host));
}

}  // namespace
}  // namespace veltor::test
