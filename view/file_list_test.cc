/*
 * Checks how a directory on a mounted DOS 2 disk turns into window rows and status text, and how
 * those rows are sorted. The fixture tests write raw entry bytes or volume fields into the mounted
 * disk's state, run `ListDirectory`, then build a `FileList` from the listing it leaves in
 * `m.disk`. Edits must therefore come before the listing call to show up in the result. The
 * sorting tests need no disk and work on hand-made rows and orders.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/listing.h"
#include "tests/support/mounted_disk.h"
#include "view/file_list.h"

namespace veltor::test {
namespace {

// Each test gets a freshly opened disk, so bytes poked into the directory or volume state don't
// carry over to the next test.
class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.Open(StandardFixtures()[0]);
    // With these rules TXT and DOC give icon 5, COM gives 1 and the cleaned extension `~~~` gives
    // 3. The trailing comma after COM adds an empty extension, so files without one also get icon
    // 1.
    ASSERT_TRUE(ParseFileTypeConfig("TXT:TXT,DOC\nRUN:COM,\nFNT:~~~\n", rules).ok());
  }
  // `name11` must be exactly 11 bytes, 8 of name and 3 of extension, padded with spaces. The copy
  // takes its length from the vector, so a longer one would run over the bytes after the name.
  void PutRaw(int slot, uint8_t flags, uint16_t count, std::vector<uint8_t> name11) {
    uint8_t* e = EntryBytes(m.vs(), slot);
    e[kEntryFlags] = flags;
    Put16(e + kEntrySectorCount, count);
    Put16(e + kEntryStartSector, 4);
    std::copy(name11.begin(), name11.end(), e + kEntryName);
  }
  // A string literal ends at its first zero byte, so names containing zeros are given as byte
  // lists instead.
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
  // Lists the directory and makes the window's rows and status text of it.
  FileList List() {
    ListDirectory(m.disk);
    return MakeFileList(m.disk.listing, rules);
  }
  MountedDisk m;
  FileTypeRules rules;
};

TEST_F(FileListTest, EmptyRootListsNoRows) {
  const FileList list = List();
  EXPECT_TRUE(list.rows.empty());
  EXPECT_EQ(list.statusText, "0 files, 0/707 sec (S)");
  ASSERT_EQ(m.listings.shown.size(), 1u);
  EXPECT_EQ(StatusText(m.listings.shown[0].counts), list.statusText);
}

// The cases cover filtering, cleaning and icons. Cleaning drops the high bit (0xC1 becomes `A`),
// then turns unprintable codes and 0x7B and above into `~`; trailing spaces go, inner ones stay.
// `%03u` is only a minimum width, so 1000 keeps four digits. Icons match the cleaned extension by
// case: `doc` gets 0 although DOC has a rule.
TEST_F(FileListTest, RowsFromEntries) {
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
  // Counts unlisted cases too, since a row's `entryIndex` is its directory slot: GAMES is the
  // second row but has slot 3. After ten cases it is 10, the slot left blank to end the directory.
  int slot = 0;
  std::vector<DirRow> expected;
  for (const auto& c : kCases) {
    PutRaw(slot, c.flags, c.count, c.name);
    if (c.row.entryIndex != -2) expected.push_back(c.row);
    ++slot;
  }
  // Behind the first never-used slot nothing is listed.
  PutRaw(slot + 1, 0x42, 1, Bytes("BEHIND     "));
  const FileList list = List();
  ASSERT_EQ(list.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.rows[i], expected[i]) << "row " << i << " " << expected[i].name;
  }
}

TEST_F(FileListTest, EachExtensionGetsItsOwnIcon) {
  // Extensions that share a beginning, repeated and interleaved: the icons
  // looked up once per extension must still be the rules' own.
  ASSERT_TRUE(ParseFileTypeConfig("OBJ:T\nFNT:TX\nSYS:TXT\nPIC:,\n", rules).ok());
  const char* const kNames[] = {"A       T  ", "B       TX ", "C       TXT", "D          ",
                                "E       TXT", "F       T  ", "G          ", "H       TX "};
  int slot = 0;
  for (const char* name : kNames) PutRaw(slot++, 0x42, 1, Bytes(name));
  const FileList list = List();
  ASSERT_EQ(list.rows.size(), std::size(kNames));
  std::set<int> icons;
  for (const DirRow& row : list.rows) {
    EXPECT_EQ(row.icon, GetFileTypeNumber(rules, row.ext)) << row.name << "." << row.ext;
    icons.insert(row.icon);
  }
  // Comparing with `GetFileTypeNumber` alone would also pass if all the extensions shared one
  // number; the count rules that out.
  EXPECT_EQ(icons.size(), 4u) << "four extensions, four icons";
}

// Used sectors are the total less both free counts: 1010 - (500 + 100) = 410. When the free counts
// exceed the total, as with 90 + 20 against 100, the result stops at 0 instead of wrapping round.
TEST_F(FileListTest, StatusText) {
  const struct {
    uint16_t total, freeLower, freeUpper;
    bool enhanced;  // DOS 2.5 enhanced density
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
    m.vs().layout = c.enhanced ? Dos2Layout::Dos25() : Dos2Layout::Standard();
    m.vs().density = c.density;
    EXPECT_EQ(List().statusText, c.status) << c.status;
  }
}

// The parent row appears even when the directory has no entries, and it isn't counted as a file.
TEST_F(FileListTest, SubdirectoryStartsWithTheParentRow) {
  m.vs().currentDir = 400;
  const FileList list = List();
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0], (DirRow{"..", "", "008", 12, -1}));
  EXPECT_EQ(list.statusText.substr(0, 8), "0 files,");
}

TEST_F(FileListTest, ListingAgainFollowsEveryInput) {
  PutRaw(0, 0x42, 1, Bytes("ONE     TXT"));
  PutRaw(1, 0x42, 1, Bytes("TWO     TXT"));
  // One list refilled each time, as the window's presenter keeps it.
  FileList list;
  // Captures by reference, so each call sees the rules and disk state as changed since the last
  // one.
  auto refill = [&] {
    ListDirectory(m.disk);
    FillFileList(list, m.disk.listing, rules);
  };
  refill();
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[0].icon, 5);

  refill();
  EXPECT_EQ(list.rows.size(), 2u) << "the same directory lists the same";
  EXPECT_EQ(m.listings.shown.size(), 2u) << "and is shown again";

  ASSERT_TRUE(ParseFileTypeConfig("SRC:TXT\n", rules).ok());
  refill();
  EXPECT_EQ(list.rows[0].icon, 6) << "new rules";

  m.vs().freeLower = 700;
  refill();
  EXPECT_EQ(list.statusText, "2 files, 7/707 sec (S)");

  EntryBytes(m.vs(), 0)[kEntryFlags] = kFlagDeleted;
  refill();
  ASSERT_EQ(list.rows.size(), 1u);
  // Comparing with a newly made list shows that the reused first row keeps nothing of ONE,
  // including its old slot number.
  EXPECT_EQ(list.rows[0], MakeFileList(m.disk.listing, rules).rows[0]);
  EXPECT_EQ(list.rows[0].name, "TWO");
  EXPECT_EQ(list.statusText.substr(0, 7), "1 files");
}

// A header click cycles ascending, descending, the disk's order; another
// column starts ascending.
TEST(ListOrder, HeaderClicksCycle) {
  // The same order is carried through all the clicks, so each expected value depends on the ones
  // before it. The last click, on column 3, names no sortable column and must leave the order
  // alone.
  ListOrder order;
  const struct {
    int column;
    ListOrder after;
  } kClicks[] = {
      {0, {SortColumn::kName, false}}, {0, {SortColumn::kName, true}},
      {0, {SortColumn::kDisk, false}}, {2, {SortColumn::kSectors, false}},
      {1, {SortColumn::kExt, false}},  {1, {SortColumn::kExt, true}},
      {2, {SortColumn::kSectors, false}}, {3, {SortColumn::kSectors, false}},
  };
  int step = 0;
  for (const auto& c : kClicks) {
    order.ClickHeader(c.column);
    EXPECT_EQ(order, c.after) << "click " << step++ << " on column " << c.column;
  }
}

TEST(ListOrder, SortedRowsKeepTheParentFirstAndTiesInDiskOrder) {
  // In the disk's order: slots 0-4 below "..".
  const std::vector<DirRow> rows = {
      {"..", "", "008", kIconParent, -1}, {"ZED", "TXT", "010", 5, 0},
      {"ALPHA", "COM", "1000", 1, 1},     {"ZED", "COM", "002", 1, 2},
      {"MID", "TXT", "002", 5, 3},        {"BETA", "", "099", 0, 4},
  };
  // Name and extension break each other's ties: ZED.COM from slot 2 comes before ZED.TXT from slot
  // 0. Descending sectors still lists slot 2 before slot 3, so reversing the finished ascending
  // list would be wrong.
  const struct {
    ListOrder order;
    std::vector<int> slots;  // row data from the top
  } kCases[] = {
      {{SortColumn::kDisk, false}, {-1, 0, 1, 2, 3, 4}},
      {{SortColumn::kName, false}, {-1, 1, 4, 3, 2, 0}},
      {{SortColumn::kName, true}, {-1, 0, 2, 3, 4, 1}},
      {{SortColumn::kExt, false}, {-1, 4, 1, 2, 3, 0}},
      {{SortColumn::kExt, true}, {-1, 0, 3, 2, 1, 4}},
      // 2 < 10 < 99 < 1000 as numbers; the two 002 rows stay in disk order.
      {{SortColumn::kSectors, false}, {-1, 2, 3, 0, 4, 1}},
      {{SortColumn::kSectors, true}, {-1, 1, 4, 0, 2, 3}},
  };
  for (const auto& c : kCases) {
    std::vector<int> slots;
    for (const DirRow& r : SortedRows(rows, c.order)) slots.push_back(r.entryIndex);
    EXPECT_EQ(slots, c.slots) << static_cast<int>(c.order.column) << " descending "
                              << c.order.descending;
  }
}

}  // namespace
}  // namespace veltor::test
