/*
 * Runs exports over sector chains laid out by hand on a mounted disk image and compares three
 * things: the result with its byte total, the host file's contents and the message boxes shown.
 * The fixture shares one disk and one host path among the steps of a test, and each ExportFile
 * that opens the path empties it first. An answer has to be queued with `ui.Then` before the
 * export that will ask for it. Boxes pile up in `ui.boxes`, so tests with several exports clear
 * the list between the steps they compare.
 */
#include <gtest/gtest.h>

#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

class ExportTest : public ::testing::Test {
 protected:
  void Open(int fixture = 0) { m.Open(StandardFixtures()[static_cast<size_t>(fixture)]); }
  std::vector<uint8_t> Host() { return ReadHostFile(host); }
  static std::vector<uint8_t> Fill(size_t n, uint8_t c) { return std::vector<uint8_t>(n, c); }
  static std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  MountedDisk m;
  // Declared after `m` because its initializer uses the directory `m` owns; members are built in
  // declaration order.
  std::string host = m.dir.File("out.bin");
};

TEST_F(ExportTest, EmptyFileEmptiesAnExistingHostFile) {
  Open();
  // Start sector 0 ends the chain before any data, so the 100 old bytes can vanish only through
  // the truncating open.
  m.PutEntry(0, kFlagNewFile, 0, 0, "EMPTY      ");
  WriteHostFile(host, Fill(100, 'z'));
  EXPECT_EQ(ExportFile(m.disk, host, 0), Exported(0));
  EXPECT_TRUE(Host().empty());
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST_F(ExportTest, SoundChainsGiveTheSumOfTheirByteCounts) {
  Open();
  // byteCount 125, 0 and 7; the walk follows the empty sector's link.
  m.PutDataSector(4, Fill(125, 'a'), 9, 1);
  // The chain runs 4, 9, 5, so it also shows that sectors are followed by link and not in
  // ascending order. The total is 125 + 0 + 7 = 132, where 125 is the full data area of a 128-byte
  // sector.
  m.PutDataSector(9, {}, 5, 1);
  m.PutDataSector(5, Fill(7, 'c'), 0, 1);
  m.PutEntry(1, kFlagNewFile, 3, 4, "CHAIN      ");
  m.PutDataSector(6, Fill(42, 'd'), 0, 2);
  m.PutEntry(2, kFlagNewFile, 1, 6, "ONE        ");
  EXPECT_EQ(ExportFile(m.disk, host, 1), Exported(132));
  EXPECT_EQ(Host(), Cat({Fill(125, 'a'), Fill(7, 'c')}));
  EXPECT_EQ(ExportFile(m.disk, host, 2), Exported(42));
  EXPECT_EQ(Host(), Fill(42, 'd'));
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST_F(ExportTest, ChainMayReachMaxSectorButNotBeyond) {
  Open();
  const int max = m.vs().maxSector;
  m.PutDataSector(4, Fill(10, 'a'), static_cast<uint16_t>(max), 0);
  m.PutDataSector(max, Fill(5, 'b'), 0, 0);
  m.PutEntry(0, kFlagNewFile, 2, 4, "TOMAX      ");
  EXPECT_EQ(ExportFile(m.disk, host, 0), Exported(15));

  // The bad link sits in the last sector read. Its 5 bytes are written before the walk tries to
  // follow the link, which is why 15 bytes remain in the host file.
  m.PutDataSector(max, Fill(5, 'b'), static_cast<uint16_t>(max + 1), 0);
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kDamaged);
  EXPECT_EQ(Host(), Cat({Fill(10, 'a'), Fill(5, 'b')})) << "data before the bad link stays";
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0],
            (Box{"Sector pointer out of range.", "Error", Icon::kError, Buttons::kOk}));
}

TEST_F(ExportTest, ForeignFileNumberAsksOnce) {
  Open();
  m.PutDataSector(4, Fill(3, 'a'), 5, 0);
  // The entry is slot 0, but sectors 5 and 6 claim files 7 and 9. Two mismatches must still give a
  // single question, and a Yes exports all 9 bytes.
  m.PutDataSector(5, Fill(3, 'b'), 6, 7);
  m.PutDataSector(6, Fill(3, 'c'), 0, 9);
  m.PutEntry(0, kFlagNewFile, 3, 4, "MIXED      ");
  const Box question{"Wrong directory index in sector.\nContinue export and ignore it?",
                     "Warning", Icon::kWarning, Buttons::kYesNo};

  m.ui.Then(Answer::kYes);
  EXPECT_EQ(ExportFile(m.disk, host, 0), Exported(9));
  EXPECT_EQ(Host(), Cat({Fill(3, 'a'), Fill(3, 'b'), Fill(3, 'c')}));
  EXPECT_EQ(m.ui.boxes, std::vector<Box>{question});

  m.ui.boxes.clear();
  m.ui.Then(Answer::kNo);
  EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kDeclined);
  // The question comes up at sector 5 before its data is appended, so a No leaves the 3 bytes of
  // sector 4.
  EXPECT_EQ(Host(), Fill(3, 'a'));
  EXPECT_EQ(m.ui.boxes, std::vector<Box>{question});

  // The 16-bit form carries no file number: never a question.
  m.ui.boxes.clear();
  m.PutDataSector(7, Fill(4, 'e'), 0, 0, true);
  // 0x46 includes the kFlagLinks16 bit (0x04), matching the wide link written into sector 7.
  m.PutEntry(1, 0x46, 1, 7, "WIDE       ");
  EXPECT_EQ(ExportFile(m.disk, host, 1), Exported(4));
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST_F(ExportTest, LoopingChainStopsWithAnError) {
  Open();
  const Box broken{kBrokenChainText, "Error", Icon::kError, Buttons::kOk};
  const struct {
    const char* name;
    std::vector<int> sectors;  // the last one links back to the first
    bool links16;
  } kCases[] = {
      {"self", {4}, false},
      {"two", {4, 5}, false},
      {"long", {4, 5, 6, 7, 8, 9, 10}, true},
  };
  for (const auto& c : kCases) {
    m.ui.boxes.clear();
    for (size_t i = 0; i < c.sectors.size(); ++i) {
      // The modulo closes the ring: in "two", sector 4 links to 5 and 5 back to 4; in "self",
      // sector 4 links to itself.
      const int next = c.sectors[(i + 1) % c.sectors.size()];
      m.PutDataSector(c.sectors[i], Fill(2, 'L'), static_cast<uint16_t>(next), 0, c.links16);
    }
    // The entry claims one sector in all three cases, so the expected sizes show that the stop
    // comes from meeting a sector again and not from this count.
    m.PutEntry(0, c.links16 ? 0x46 : kFlagNewFile, 1, 4, "LOOP       ");
    m.ui.Then(Answer::kOk);
    EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kDamaged) << c.name;
    // Each sector of the ring is written once before the loop is noticed: "long" has 7 sectors of
    // 2 bytes, so 14 bytes.
    EXPECT_EQ(Host().size(), 2 * c.sectors.size()) << c.name;
    EXPECT_EQ(m.ui.boxes, std::vector<Box>{broken}) << c.name;
  }
}

TEST_F(ExportTest, ByteCountIsClippedToTheDataArea) {
  for (int fixture : {0, 4}) {  // 128- and 256-byte sectors
    MountedDisk d;
    d.Open(StandardFixtures()[static_cast<size_t>(fixture)]);
    // The link takes the last 3 bytes of a sector, leaving 125 or 253 for data. The stored count
    // of 255 exceeds both.
    const int area = d.vs().sectorSize - 3;
    d.PutDataSector(4, Ramp(static_cast<size_t>(area)), 0, 0, false, 255);
    d.PutEntry(0, kFlagNewFile, 1, 4, "BIGCOUNT   ");
    const std::string out = d.dir.File("out");
    EXPECT_EQ(ExportFile(d.disk, out, 0), Exported(area)) << fixture;
    EXPECT_EQ(ReadHostFile(out), Ramp(static_cast<size_t>(area))) << fixture;
  }
}

TEST_F(ExportTest, BootSectorsOfA256ByteVolumeEndTheChain) {
  Open(4);  // 720x256
  for (uint16_t bad : {1, 2, 3}) {
    m.ui.boxes.clear();
    m.PutDataSector(4, Fill(6, 'a'), bad, 0);
    m.PutEntry(0, kFlagNewFile, 2, 4, "TOBOOT     ");
    m.ui.Then(Answer::kOk);
    EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kDamaged) << bad;
    EXPECT_EQ(Host(), Fill(6, 'a')) << bad;
    EXPECT_EQ(m.ui.boxes,
              std::vector<Box>({{"Sector pointer out of range.", "Error", Icon::kError,
                                 Buttons::kOk}}))
        << bad;
    // Now the entry itself starts at the boot sector. The host file has been opened and emptied by
    // then, but no data sector was reached, so it stays empty.
    m.PutEntry(0, kFlagNewFile, 1, bad, "START      ");
    m.ui.boxes.clear();
    m.ui.Then(Answer::kOk);
    EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kDamaged) << "start " << bad;
    EXPECT_TRUE(Host().empty()) << bad;
    EXPECT_EQ(m.ui.boxes.size(), 1u);
  }
}

TEST_F(ExportTest, FailuresWithoutAMessage) {
  Open();
  m.PutFile(0, "FILE    DAT", {4, 5}, 20);
  EXPECT_EQ(ExportFile(m.disk, m.dir.File("no/such/dir/file"), 0).result, Result::kHostError);
  EXPECT_EQ(ExportFile(m.disk, m.dir.path(), 0).result, Result::kHostError) << "a folder";

  // A failed host write.
  Faults hostFaults;
  // The fault covers offset 0 of the host file, so the first write fails whether it happens in an
  // append or in a flush.
  hostFaults.failWriteFrom = 0;
  hostFaults.failWriteTo = 1;
  InjectFaults(m.ui, host, hostFaults);
  EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kHostError);
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST_F(ExportTest, ReadFailureLeavesTheStreamFailing) {
  Faults faults;
  m.OpenWithFaults(StandardFixtures()[0], faults);
  m.PutFile(0, "FILE    DAT", {4, 5, 6}, 20);
  m.PutFile(1, "OTHER   DAT", {7}, 20);
  // The range covers sector 5 alone. Sector 4 is read first and contributes its 20 bytes.
  faults.failReadFrom = m.Offset(5);
  faults.failReadTo = m.Offset(6);
  EXPECT_EQ(ExportFile(m.disk, host, 0).result, Result::kFailed);
  EXPECT_EQ(Host().size(), 20u);
  EXPECT_TRUE(m.ui.boxes.empty());
  // Sector 7 lies outside the faulty range, so this failure comes from the earlier read error,
  // which lasts until the remount below.
  EXPECT_EQ(ExportFile(m.disk, host, 1).result, Result::kFailed)
      << "the stream fails until the next mount";
  m.Remount();
  EXPECT_EQ(ExportFile(m.disk, host, 1), Exported(20));
}

TEST_F(ExportTest, ExportDoesNotChangeTheImage) {
  Open();
  m.PutFile(0, "FILE    DAT", {4, 5}, 30);
  const auto before = m.Bytes();
  // Set after the file is in place: an export must work on a read-only volume, here with 2 sectors
  // of 30 bytes.
  m.vs().readOnly = true;
  EXPECT_EQ(ExportFile(m.disk, host, 0), Exported(60));
  EXPECT_EQ(m.Bytes(), before);
}

}  // namespace
}  // namespace veltor::test
