/*
 * Writes entries straight into the directory buffer of a mounted image, lists it and compares the
 * entries, the counts and what the observer was shown. Bitmap and image file stay untouched, so
 * the entries need not describe real files and only the listing is under test.
 */
#include <gtest/gtest.h>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/listing.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// `name11` must supply kAtariNameLength characters, name and extension run together and padded
// with blanks as in "README  TXT"; a shorter literal would be read past its end.
void PutRaw(VolumeState& vs, int slot, uint8_t flags, uint16_t count, const char* name11) {
  uint8_t* e = EntryBytes(vs, slot);
  e[kEntryFlags] = flags;
  Put16(e + kEntrySectorCount, count);
  Put16(e + kEntryStartSector, 4);
  std::copy(name11, name11 + kAtariNameLength, e + kEntryName);
}

TEST(Listing, EntriesCarryKindSlotAndSectorCount) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  PutRaw(m.vs(), 0, 0x42, 5, "README  TXT");
  PutRaw(m.vs(), 1, 0x80, 3, "GONE    TXT");
  PutRaw(m.vs(), 2, 0x10, 8, "GAMES      ");
  PutRaw(m.vs(), 3, 0x30, 1, "ODDDIR  COM");  // a subdirectory bit among others: a file
  PutRaw(m.vs(), 4, 0x43, 2, "HIDDEN  SYS");
  PutRaw(m.vs(), 5, 0x46, 65535, "BIG     DAT");
  // Used sectors come from the counters and not from the entries: 707 in total less 600 free
  // leaves 107, although one entry alone claims 65535.
  m.vs().freeLower = 600;
  ListDirectory(m.disk);
  const std::vector<ListedEntry> expected = {
      {"README", "TXT", 5, ListedKind::kFile, 0},
      {"GAMES", "", 8, ListedKind::kSubdirectory, 2},
      {"ODDDIR", "COM", 1, ListedKind::kFile, 3},
      {"BIG", "DAT", 65535, ListedKind::kFile, 5},
  };
  EXPECT_EQ(m.disk.listing.entries, expected);
  EXPECT_EQ(m.disk.listing.counts, (VolumeCounts{4, 107, 707, 'S', ""}));
  ASSERT_EQ(m.listings.shown.size(), 1u);
  EXPECT_EQ(m.listings.shown[0].entries, expected) << "the observer is told";
  ASSERT_NE(m.disk.listing.EntryInSlot(2), nullptr);
  EXPECT_EQ(*m.disk.listing.EntryInSlot(2), expected[1]);
  EXPECT_EQ(m.disk.listing.EntryInSlot(1), nullptr) << "deleted";
  EXPECT_EQ(m.disk.listing.EntryInSlot(4), nullptr) << "unfinished";
  EXPECT_EQ(m.disk.listing.EntryInSlot(-1), nullptr) << "no parent at the root";
}

TEST(Listing, ASubdirectoryStartsWithItsParent) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  // The sector number alone brings in the "..", since the listing doesn't read the directory
  // again; its size of 8 is the directory's own sector count.
  m.vs().currentDir = 400;
  PutRaw(m.vs(), 0, 0x42, 2, "A       B  ");
  ListDirectory(m.disk);
  const std::vector<ListedEntry> expected = {{"..", "", 8, ListedKind::kParent, -1},
                                             {"A", "B", 2, ListedKind::kFile, 0}};
  EXPECT_EQ(m.disk.listing.entries, expected);
  EXPECT_EQ(m.disk.listing.counts.files, 1u) << "the parent is no file";
  EXPECT_EQ(m.disk.listing.EntryInSlot(-1), &m.disk.listing.entries[0]);
}

}  // namespace
}  // namespace veltor::test
