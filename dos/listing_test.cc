/*
 * Runs ListDirectory on a mounted disk image and compares the rows, the status text and what the
 * view received. The fixture opens the image and loads the file-type rules; each test then changes
 * the directory buffer or the volume fields directly and lists again. Nothing is saved or
 * remounted in between, so a listing depends only on the state in memory.
 */
#include <gtest/gtest.h>

#include "dos/directory.h"
#include "dos/entry.h"
#include "dos/listing.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.Open(StandardFixtures()[0]);
    // The icons expected below follow from these rules: TXT gives 5, COM and the empty extension
    // give 1, "~~~" gives 3. Lower-case "doc" gives 0, as it doesn't match DOC.
    ParseFileTypeConfig(m.ui, "TXT:TXT,DOC\nRUN:COM,\nFNT:~~~\n", m.disk.rules);
  }
  // Writes an entry byte by byte, so a test can use flags and characters that normal saving would
  // not produce. `name11` must hold 11 bytes, the name padded to 8 and the extension to 3, because
  // the copy runs from the name field on into the extension.
  void PutRaw(int slot, uint8_t flags, uint16_t count, std::vector<uint8_t> name11) {
    uint8_t* e = EntryBytes(m.vs(), slot);
    e[kEntryFlags] = flags;
    Put16(e + kEntrySectorCount, count);
    Put16(e + kEntryStartSector, 4);
    std::copy(name11.begin(), name11.end(), e + kEntryName);
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  MountedDisk m;
};

TEST_F(ListingTest, EmptyRootListsNoRows) {
  ListDirectory(m.disk);
  EXPECT_TRUE(m.disk.listing.rows.empty());
  EXPECT_EQ(m.disk.listing.statusText, "0 files, 0/707 sec (S)");
  ASSERT_EQ(m.listingView.shown.size(), 1u);
  EXPECT_EQ(m.listingView.shown[0].statusText, m.disk.listing.statusText);
}

TEST_F(ListingTest, RowsFromEntries) {
  // The names show the cleaning: trailing spaces go but inner ones stay ("A B"), 0xC1 loses its
  // top bit and becomes 'A', and bytes such as 0, 0x1F and 0x7B become '~'.
  const struct {
    uint8_t flags;
    uint16_t count;
    std::vector<uint8_t> name;
    DirRow row;  // entryIndex filled below; .entryIndex -2 = not listed
  } kCases[] = {
      {0x42, 5, Bytes("README  TXT"), {"README", "TXT", "005", 5, 0}},
      {0x80, 3, Bytes("GONE    TXT"), {"", "", "", 0, -2}},
      {0x43, 3, Bytes("HIDDEN  SYS"), {"", "", "", 0, -2}},
      {0x10, 8, Bytes("GAMES      "), {"GAMES", "", "008", 11, 3}},
      {0x30, 1, Bytes("ODDDIR  COM"), {"ODDDIR", "COM", "001", 1, 4}},
      {0x42, 1000, Bytes("A B        "), {"A B", "", "1000", 1, 5}},  // ",," in RUN
      {0x42, 1, {0xC1, 0xC2, 0xA0, 'c', 'd', ' ', ' ', ' ', 'd', 'o', 'c'},
       {"AB cd", "doc", "001", 0, 6}},
      {0x42, 1, {'A', 'B', 0, 0, 0, 0, 0, 0, 'T', 'X', 'T'}, {"AB~~~~~~", "TXT", "001", 5, 7}},
      {0x42, 1, {'X', 0x7B, 0x7F, 0x1F, 'Z', ' ', ' ', ' ', 0x7B, 0x7C, 0xFE},
       {"X~~~Z", "~~~", "001", 3, 8}},
      {0x42, 65535, {'N', 'A', 'M', 'E', ' ', ' ', ' ', ' ', 'T', 0, 'X'},
       {"NAME", "T~~", "65535", 0, 9}},
  };
  // Counts skipped entries too, so the expected entryIndex values have gaps: after slot 0 the next
  // listed slot is 3.
  int slot = 0;
  std::vector<DirRow> expected;
  for (const auto& c : kCases) {
    PutRaw(slot, c.flags, c.count, c.name);
    if (c.row.entryIndex != -2) expected.push_back(c.row);
    ++slot;
  }
  // Behind the first never-used slot nothing is listed.
  PutRaw(slot + 1, 0x42, 1, Bytes("BEHIND     "));
  // The slot between the last case and BEHIND was left untouched, and the listing must stop there.
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(m.disk.listing.rows[i], expected[i]) << "row " << i << " " << expected[i].name;
  }
}

TEST_F(ListingTest, StatusText) {
  // Used sectors are the total less both free counts: 1010 - 500 - 100 gives 410.
  const struct {
    uint16_t total, freeLower, freeUpper;
    bool dos25;
    char density;
    const char* status;
  } kCases[] = {
      {707, 700, 0, false, 'S', "0 files, 7/707 sec (S)"},
      {1010, 500, 100, true, 'M', "0 files, 410/1010 sec (M/2.5)"},
      {100, 90, 20, true, 'M', "0 files, 0/100 sec (M/2.5)"},  // more free than total
      {65535, 0, 0, false, 'D', "0 files, 65535/65535 sec (D)"},
  };
  for (const auto& c : kCases) {
    m.vs().totalSectors = c.total;
    m.vs().freeLower = c.freeLower;
    m.vs().freeUpper = c.freeUpper;
    m.vs().dos25 = c.dos25;
    m.vs().density = c.density;
    ListDirectory(m.disk);
    EXPECT_EQ(m.disk.listing.statusText, c.status) << c.status;
  }
}

TEST_F(ListingTest, SubdirectoryStartsWithTheParentRow) {
  // Only the current directory number changes; the buffer still holds the empty root, so the
  // parent row is the sole row.
  m.vs().currentDir = 400;
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.rows.size(), 1u);
  EXPECT_EQ(m.disk.listing.rows[0], (DirRow{"..", "", "008", 12, -1}));
  EXPECT_EQ(m.disk.listing.statusText.substr(0, 8), "0 files,");
}

TEST_F(ListingTest, ListingAgainFollowsEveryInput) {
  PutRaw(0, 0x42, 1, Bytes("ONE     TXT"));
  PutRaw(1, 0x42, 1, Bytes("TWO     TXT"));
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.rows.size(), 2u);
  EXPECT_EQ(m.disk.listing.rows[0].icon, 5);

  ListDirectory(m.disk);
  EXPECT_EQ(m.disk.listing.rows.size(), 2u) << "the same directory lists the same";
  EXPECT_EQ(m.listingView.shown.size(), 2u) << "and is shown again";

  // TXT moves from icon 5 to 6 with the entries unchanged, so a looked-up icon must not outlive
  // one listing.
  ParseFileTypeConfig(m.ui, "SRC:TXT\n", m.disk.rules);
  ListDirectory(m.disk);
  EXPECT_EQ(m.disk.listing.rows[0].icon, 6) << "new rules";

  m.vs().freeLower = 700;
  ListDirectory(m.disk);
  EXPECT_EQ(m.disk.listing.statusText, "2 files, 7/707 sec (S)");

  // The rows vector shrinks from two to one, and TWO moves up to row 0 with its texts rewritten in
  // place.
  EntryBytes(m.vs(), 0)[kEntryFlags] = kFlagDeleted;
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.rows.size(), 1u);
  EXPECT_EQ(m.disk.listing.rows[0].name, "TWO");
  EXPECT_EQ(m.disk.listing.statusText.substr(0, 7), "1 files");
}

}  // namespace
}  // namespace veltor::test
