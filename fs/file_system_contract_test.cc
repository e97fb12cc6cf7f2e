// One table of operations run against every unit of the file-system table,
// through the seam alone, on small volumes built in code: what the front
// ends see must be the same whatever DOS wrote the volume. What a unit's
// volumes can't hold (Capabilities) is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fs/file_system.h"
#include "fs/file_systems.h"
#include "image/sector_io.h"
#include "platform/memory_file.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/sparta_image.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/temp_dir.h"

namespace veltor {
namespace {

using Bytes = std::vector<uint8_t>;
using test::WriteHostFile;

// One volume the whole table of operations runs on. `image` is a function, not bytes, so that
// SetUp() builds a fresh volume for each test and no test meets what another wrote. `unit` must
// match the table's name letter for letter, as EveryUnitHasItsCases compares the two.
struct ContractCase {
  std::string name;      // the test's name
  std::string unit;      // its unit's name in the table
  std::string kindName;  // what Summary() calls the mounted volume
  std::function<Bytes()> image;
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failure
// would show the struct as raw bytes.
void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

// Test bytes that give a misplaced sector away: the pattern repeats every 251 bytes, which no
// sector size here is a multiple of, so a sector swapped with its neighbour reads differently.
// With seed 1 it runs 1, 8, 15, ...; another seed shifts the values, so an old file's bytes can't
// pass for a new one's.
Bytes Ramp(size_t n, int seed) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) % 251);
  return bytes;
}

Bytes Dos2Image(int sectors, test::VolumeFormat format, int sectorSize = 128) {
  test::FixtureShape shape;
  shape.sectors = sectors;
  shape.sectorSize = sectorSize;
  shape.format = format;
  return test::BuildFormattedImage(shape);
}

// An empty SpartaDOS volume (BW-DOS's layout) as an ATR file's bytes.
Bytes SpartaImage(int sectors, int sectorSize) {
  sparta::test::TestVolume volume(sectors, sectorSize);
  return test::SpartaAtr(volume, sectors, sectorSize);
}

// `name` ends up in the gtest test name, so it must be unique and hold only letters, digits and
// underscores. The two SpartaDOS rows, and the DOS 2.0S and MyDOS ones, differ in sector size,
// which changes how many sectors the same file takes.
std::vector<ContractCase> Cases() {
  return {
      {"Dos20S", "DOS 2", "DOS 2.0S", [] { return Dos2Image(720, test::VolumeFormat::kDos2); }},
      {"Dos25", "DOS 2", "DOS 2.5", [] { return Dos2Image(1040, test::VolumeFormat::kDos25); }},
      {"MyDosDouble", "DOS 2", "MyDOS", [] { return Dos2Image(720, test::VolumeFormat::kDos2, 256); }},
      {"SpartaSingle", "SpartaDOS", "SpartaDOS", [] { return SpartaImage(720, 128); }},
      {"SpartaDouble", "SpartaDOS", "SpartaDOS", [] { return SpartaImage(720, 256); }},
  };
}

// Names as stored: eight bytes of name and three of extension, padded with spaces and without a
// dot. The sector map's owners use the listed form instead, "HELLO.TXT".
const std::string kHello = "HELLO   TXT";
const std::string kWorld = "WORLD   TXT";
const std::string kSub = "SUB        ";

// gtest makes a new fixture object per test, so the temporary directory, the scripted host and the
// image are each test's own. A test acts through `fs_`, then calls Reopen() when it wants to see
// what reached the disk.
class FileSystemContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  void SetUp() override {
    path_ = dir_.File("disk.atr");
    WriteHostFile(path_, GetParam().image());
    Reopen();
    // (A DOS 2.0S volume that gets a subdirectory is MyDOS's from then on.)
    ASSERT_EQ(fs_->Summary().kindName, GetParam().kindName);
  }

  // What is on the image, not what is in memory.
  void Reopen() {
    // The old object goes first: OpenFileSystem() sets `fs_` only at its end, so the image would
    // otherwise be open twice during the mount. A reopened volume is also back at its root
    // directory.
    fs_.reset();
    ASSERT_TRUE(OpenFileSystem(ui_, path_, false, &fs_).ok());
  }

  // EXPECT rather than ASSERT here and in the helpers below that return a value, since gtest's
  // fatal checks work only in functions returning void.
  std::vector<FsEntry> Listed() {
    std::vector<FsEntry> entries;
    EXPECT_TRUE(fs_->List(&entries).ok());
    return entries;
  }
  // The entry stored under `storedName` in the current directory.
  std::optional<FsEntry> Entry(const std::string& storedName) {
    for (const FsEntry& entry : Listed()) {
      if (entry.storedName == storedName) return entry;
    }
    return std::nullopt;
  }
  // Looks the index up afresh on each call, so that the tests needn't carry one across a change to
  // the directory. An unlisted name fails the test and gives -1, and the test runs on.
  int IndexOf(const std::string& storedName) {
    const std::optional<FsEntry> entry = Entry(storedName);
    EXPECT_TRUE(entry) << storedName << " is not listed";
    return entry ? entry->index : -1;
  }
  // "host.bin" is only the label for questions and messages; the entry is made under `storedName`.
  Status Write(const std::string& storedName, const Bytes& bytes) {
    return fs_->WriteFile("host.bin", std::make_unique<MemoryFile>(bytes), storedName);
  }
  Bytes Read(const std::string& storedName) {
    Bytes bytes;
    EXPECT_TRUE(fs_->ReadFile(IndexOf(storedName), &bytes).ok());
    return bytes;
  }
  // ok() says only that the check ran; Clean() says it found no problem, took the volume for one
  // of its own and read it to the end. The problem lines go into the failure message.
  void ExpectClean() {
    FsCheckReport report;
    ASSERT_TRUE(fs_->Check(false, &report).ok());
    std::string lines;
    for (const std::string& line : report.problems) lines += line + "\n";
    EXPECT_TRUE(report.Clean()) << report.foreign << lines;
  }

  test::TempDir dir_;
  test::ScriptedPlatform ui_;
  std::string path_;
  std::unique_ptr<FileSystem> fs_;
};

// A unit added to the table without a row in Cases() fails here, so it can't go without the
// contract tests.
TEST(FileSystemTable, EveryUnitHasItsCases) {
  std::set<std::string> units;
  for (const ContractCase& c : Cases()) units.insert(c.unit);
  for (const FileSystemUnit& unit : FileSystemUnits()) EXPECT_TRUE(units.count(unit.name)) << unit.name;
}

// A bare ATR of 300 single-density sectors.
Bytes BareAtr() {
  // The 16 header bytes and the sectors. The header gives the size in units of 16 bytes, low byte
  // first: 0x0960 is 2400, and 2400 * 16 = 38400 = 300 * 128. 0x80 is the sector size. DOS 2 keeps
  // its VTOC in sector 360, past this image's end.
  Bytes image(16 + 300 * 128, 0);
  image[0] = 0x96, image[1] = 0x02, image[2] = 0x60, image[3] = 0x09, image[4] = 0x80;
  return image;
}

// A SpartaDOS X volume of 512-byte sectors whose sector 1 lost its mark.
Bytes UnmarkedSdx512() {
  Bytes image = SpartaImage(1200, 512);
  // Byte 7 of sector 1, behind the 16-byte ATR header.
  image[16 + 7] = 0;
  return image;
}

// The highest bid mounts: a SpartaDOS volume also has room for a VTOC, and
// the DOS 2 family bids for any such image of 128- or 256-byte sectors.
TEST(FileSystemTable, TheHighestBidChoosesTheUnitAndNoBidGivesEveryReason) {
  test::TempDir dir;
  test::ScriptedPlatform ui;
  const struct {
    Bytes image;
    const char* unit;  // nullptr: none bids
    std::string reason = "";  // one of the reasons when none bids
  } kCases[] = {
      {SpartaImage(720, 128), "SpartaDOS"},
      {SpartaImage(1200, 512), "SpartaDOS"},
      {Dos2Image(720, test::VolumeFormat::kDos2), "DOS 2"},
      {BareAtr(), nullptr},
      {UnmarkedSdx512(), nullptr, "DOS 2: DOS 2 and MyDOS never use 512-byte sectors\n"},
  };
  for (const auto& c : kCases) {
    const Bytes& image = c.image;
    const std::string path = dir.File("bid.atr");
    WriteHostFile(path, image);
    // The same steps OpenFileSystem() takes before it chooses: a bid expects a checked container
    // and a known geometry. Calling ChooseFileSystem() directly shows the chosen unit and the
    // reasons, which a mount would hide.
    SectorDevice device;
    device.platform = &ui;
    device.imagePath = path;
    DetectImageKind(device, path);
    device.imageFile = ui.OpenFile(path, OpenMode::kReadOnly, nullptr);
    ASSERT_TRUE(device.imageFile);
    ASSERT_TRUE(CheckContainer(device).ok());
    std::string why;
    const FileSystemUnit* unit = ChooseFileSystem(device, &why);
    if (!c.unit) {
      EXPECT_EQ(unit, nullptr);
      for (const FileSystemUnit& u : FileSystemUnits()) {
        EXPECT_NE(why.find(std::string(u.name) + ": "), std::string::npos) << why;
      }
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      continue;
    }
    ASSERT_NE(unit, nullptr) << why;
    EXPECT_STREQ(unit->name, c.unit);
  }
}

// A volume of 512-byte sectors through the seam: it reads as the others,
// and every change is refused before a byte is written, the bitmap's
// repair too.
TEST(FileSystemTable, AVolumeOf512ByteSectorsReadsAndRefusesEveryChange) {
  test::TempDir dir;
  test::ScriptedPlatform ui;
  sparta::test::TestVolume volume(1200, 512);
  // 260 data sectors: the first map lists 254 of them, the second the other 6.
  const Bytes big = Ramp(260 * 512, 5);  // two sector maps: one lists 254
  volume.AddFile(volume.Root(), "BIG", "DAT", big);
  volume.AddDirectory(volume.Root(), "SUB");
  volume.SetFree(1100, false);  // something for a repair to mend
  const std::string path = dir.File("sdx.atr");
  const Bytes image = test::SpartaAtr(volume, 1200, 512);
  WriteHostFile(path, image);
  std::unique_ptr<FileSystem> fs;
  // Opened without asking for read-only, so the reason found below comes from the sector size and
  // not from the request.
  ASSERT_TRUE(OpenFileSystem(ui, path, false, &fs).ok());
  EXPECT_FALSE(fs->Capabilities().writable);
  EXPECT_EQ(fs->Device().WhyReadOnly(), ReadOnlyReason::kLargeSectors);
  std::vector<FsEntry> entries;
  ASSERT_TRUE(fs->List(&entries).ok());
  ASSERT_EQ(entries.size(), 2u);
  Bytes read;
  ASSERT_TRUE(fs->ReadFile(entries[0].index, &read).ok());
  EXPECT_EQ(read, big);
  // The entry counts the maps too: 260 data sectors and 2 maps.
  EXPECT_EQ(entries[0].sectors, 262u);
  const int file = entries[0].index, sub = entries[1].index;
  FsCheckReport report;
  // The lambdas capture by reference, so the report the repair fills is still there to look at
  // after the loop.
  const std::vector<std::pair<const char*, std::function<Status()>>> kChanges = {
      {"write", [&] { return fs->WriteFile("h", std::make_unique<MemoryFile>(Bytes{1}), kHello); }},
      {"delete", [&] { return fs->Delete(file); }},
      {"rename", [&] { return fs->Rename(file, kWorld); }},
      {"mkdir", [&] { return fs->MakeDirectory(kSub); }},
      {"rmdir", [&] { return fs->RemoveDirectory(sub); }},
      {"lock", [&] { return fs->SetLocked(file, true); }},
      {"fix", [&] { return fs->Check(true, &report); }},
  };
  for (const auto& [name, change] : kChanges) {
    const Status s = change();
    // The repair is judged by its report, the others by their status. `name` is a C string, so it
    // is wrapped to compare the text and not the pointers.
    if (std::string(name) == "fix") {
      EXPECT_FALSE(report.fixed);
    } else {
      EXPECT_EQ(s.result(), Result::kReadOnly) << name;
    }
    // Compared after each change and not once at the end, so that a failure names the operation
    // that wrote.
    EXPECT_EQ(test::ReadHostFile(path), image) << name;
  }
  EXPECT_EQ(report.unfixable, "SpartaDOS X volumes of 512-byte sectors are read only");
}

TEST_P(FileSystemContract, ANewFileReadsBackAfterAReopen) {
  const unsigned freeBefore = fs_->FreeSectors();
  // 700 bytes need several sectors and leave the last one part full: on a 128-byte DOS 2 volume,
  // with 125 data bytes to a sector, five full ones and 75 bytes in a sixth.
  const Bytes bytes = Ramp(700, 1);
  ASSERT_TRUE(Write(kHello, bytes).ok());
  const std::optional<FsEntry> entry = Entry(kHello);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "HELLO");
  EXPECT_EQ(entry->ext, "TXT");
  EXPECT_EQ(entry->kind, FsEntryKind::kFile);
  EXPECT_FALSE(entry->locked);
  EXPECT_LT(fs_->FreeSectors(), freeBefore);
  EXPECT_EQ(fs_->Summary().freeSectors, fs_->FreeSectors());

  Reopen();
  EXPECT_EQ(Read(kHello), bytes);
  // The length must be right to the byte even where the entry counts only sectors.
  EXPECT_EQ(fs_->FileLength(IndexOf(kHello)), 700u);
  ExpectClean();
}

TEST_P(FileSystemContract, AReplaceAfterTheQuestionKeepsOneEntryWithTheNewBytes) {
  ASSERT_TRUE(Write(kHello, Ramp(900, 1)).ok());
  // Shorter than the file it replaces, so a tail left over from the 900 bytes would show in the
  // bytes read or in the check.
  const Bytes second = Ramp(200, 2);
  // The answer must be queued before the write, which asks its question midway.
  ui_.Then(Answer::kYes);
  ASSERT_TRUE(Write(kHello, second).ok());
  Reopen();
  int named = 0;
  for (const FsEntry& entry : Listed()) named += entry.storedName == kHello;
  EXPECT_EQ(named, 1);
  EXPECT_EQ(Read(kHello), second);
  ExpectClean();
}

TEST_P(FileSystemContract, ARenameKeepsTheBytes) {
  const Bytes bytes = Ramp(300, 3);
  ASSERT_TRUE(Write(kHello, bytes).ok());
  ASSERT_TRUE(fs_->Rename(IndexOf(kHello), kWorld).ok());
  Reopen();
  EXPECT_FALSE(Entry(kHello));
  EXPECT_EQ(Read(kWorld), bytes);
  ExpectClean();
}

// Each state is looked at after its own reopen, so both the setting and the clearing must have
// reached the disk.
TEST_P(FileSystemContract, TheLockedFlagIsSetAndCleared) {
  if (!fs_->Capabilities().lockedFlag) GTEST_SKIP() << "no locked flag";
  ASSERT_TRUE(Write(kHello, Ramp(100, 4)).ok());
  ASSERT_TRUE(fs_->SetLocked(IndexOf(kHello), true).ok());
  Reopen();
  EXPECT_TRUE(Entry(kHello)->locked);
  ASSERT_TRUE(fs_->SetLocked(IndexOf(kHello), false).ok());
  Reopen();
  EXPECT_FALSE(Entry(kHello)->locked);
  EXPECT_EQ(Read(kHello), Ramp(100, 4));
  ExpectClean();
}

TEST_P(FileSystemContract, TheSectorMapNamesTheFileAsTheOwnerOfItsSectors) {
  ASSERT_TRUE(Write(kHello, Ramp(1500, 7)).ok());
  const std::optional<FsEntry> entry = Entry(kHello);
  ASSERT_TRUE(entry);
  FsSectorMap map;
  ASSERT_TRUE(fs_->MapSectors(&map).ok());
  EXPECT_TRUE(map.complete);
  ASSERT_EQ(map.use.size(), map.owner.size());
  // One more than the last sector number, as place 0 stands for no sector.
  EXPECT_EQ(map.use.size(), static_cast<size_t>(fs_->Device().maxSector) + 1);
  const auto named = std::find(map.owners.begin(), map.owners.end(), "HELLO.TXT");
  ASSERT_NE(named, map.owners.end());
  const int owner = static_cast<int>(named - map.owners.begin());
  uint32_t owned = 0;
  for (size_t s = 1; s < map.use.size(); ++s) {
    if (map.owner[s] == owner) {
      ++owned;
      EXPECT_EQ(map.use[s], FsSectorUse::kFile) << "sector " << s;
    }
  }
  // The walk and the entry must agree: on the 128-byte SpartaDOS volume 1500 bytes are 12 data
  // sectors and a map, 13 in both counts.
  EXPECT_EQ(owned, entry->sectors);
  EXPECT_EQ(map.use[1], FsSectorUse::kBoot);
}

// Another program writes the open image (an emulator's DOS, dd): reading
// it again shows its file and its free count, from the root.
TEST_P(FileSystemContract, ReadAgainSeesWhatAnotherProgramWrote) {
  const std::string copy = dir_.File("copy.atr");
  WriteHostFile(copy, test::ReadHostFile(path_));
  unsigned freeThere = 0;
  {
    // The other program is played by a second file system on a copy, so `fs_` learns nothing of
    // the write. The scope closes it before the copy is read back.
    std::unique_ptr<FileSystem> other;
    ASSERT_TRUE(OpenFileSystem(ui_, copy, false, &other).ok());
    ASSERT_TRUE(other->WriteFile("host.bin", std::make_unique<MemoryFile>(Ramp(900, 3)), kWorld).ok());
    freeThere = other->FreeSectors();
  }
  const Bytes written = test::ReadHostFile(copy);
  // Opening for both input and output keeps the file and overwrites it in place; output alone
  // would cut it to nothing first.
  std::fstream image(path_, std::ios::in | std::ios::out | std::ios::binary);
  image.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
  image.close();
  // `fs_` must still hold the old count here, or the comparison after ReadAgain() would prove
  // nothing.
  ASSERT_NE(fs_->FreeSectors(), freeThere);
  ASSERT_TRUE(fs_->ReadAgain(true).ok());
  EXPECT_EQ(fs_->PathText(), "");
  EXPECT_EQ(fs_->FreeSectors(), freeThere);
  EXPECT_EQ(Read(kWorld), Ramp(900, 3));
}

// The count is compared after a reopen, so it is the one on the disk. On SpartaDOS it comes out
// even only if the file's sector map is freed along with its data.
TEST_P(FileSystemContract, ADeleteGivesEverySectorBack) {
  const unsigned freeBefore = fs_->FreeSectors();
  ASSERT_TRUE(Write(kHello, Ramp(2000, 5)).ok());
  ASSERT_TRUE(fs_->Delete(IndexOf(kHello)).ok());
  Reopen();
  EXPECT_FALSE(Entry(kHello));
  EXPECT_EQ(fs_->FreeSectors(), freeBefore);
  ExpectClean();
}

TEST_P(FileSystemContract, DirectoriesAreMadeEnteredLeftAndRemovedOnlyWhenEmpty) {
  if (!fs_->Capabilities().subdirectories) GTEST_SKIP() << "no subdirectories";
  const unsigned freeBefore = fs_->FreeSectors();
  ASSERT_TRUE(fs_->MakeDirectory(kSub).ok());
  ASSERT_TRUE(Entry(kSub));
  EXPECT_EQ(Entry(kSub)->kind, FsEntryKind::kDirectory);

  ASSERT_TRUE(fs_->EnterDirectory(IndexOf(kSub)).ok());
  EXPECT_EQ(fs_->PathText(), "SUB/");
  ASSERT_FALSE(Listed().empty());
  EXPECT_EQ(Listed().front().kind, FsEntryKind::kParent);
  const Bytes bytes = Ramp(400, 6);
  ASSERT_TRUE(Write(kHello, bytes).ok());
  ASSERT_TRUE(fs_->LeaveDirectory().ok());
  EXPECT_EQ(fs_->PathText(), "");
  EXPECT_FALSE(Entry(kHello)) << "the file went into the subdirectory";

  ui_.lenient = true;  // a unit may say why it refuses
  // Refused because the file is still inside. The reopen that follows shows the refusal left the
  // directory and the file's bytes whole.
  EXPECT_FALSE(fs_->RemoveDirectory(IndexOf(kSub)).ok());
  ui_.lenient = false;
  Reopen();
  ASSERT_TRUE(fs_->EnterDirectory(IndexOf(kSub)).ok());
  EXPECT_EQ(Read(kHello), bytes);
  ASSERT_TRUE(fs_->Delete(IndexOf(kHello)).ok());
  ASSERT_TRUE(fs_->LeaveDirectory().ok());
  ASSERT_TRUE(fs_->RemoveDirectory(IndexOf(kSub)).ok());
  Reopen();
  EXPECT_FALSE(Entry(kSub));
  // Equal only if the directory's own sectors came back as well as the file's.
  EXPECT_EQ(fs_->FreeSectors(), freeBefore);
  ExpectClean();
}

// The counterpart of the test above: each volume runs one of the two and skips the other.
TEST_P(FileSystemContract, AVolumeWithoutSubdirectoriesRefusesOneAndStaysAsItWas) {
  if (fs_->Capabilities().subdirectories) GTEST_SKIP() << "has subdirectories";
  const Bytes before = test::ReadHostFile(path_);
  EXPECT_FALSE(fs_->MakeDirectory(kSub).ok());
  EXPECT_FALSE(Entry(kSub));
  EXPECT_EQ(test::ReadHostFile(path_), before);
}

// Runs every TEST_P above once per row of Cases(), under names such as
// EveryUnit/FileSystemContract.ARenameKeepsTheBytes/Dos25.
INSTANTIATE_TEST_SUITE_P(EveryUnit, FileSystemContract, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace veltor
