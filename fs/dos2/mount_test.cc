/*
 * Mounts and saves images built in memory and written to files, then checks the volume state, the
 * bytes in the file, the reads and writes made and the questions asked. Most tests go through
 * helpers that turn a status ending the run into an exception; the status tests call OpenImage or
 * SaveVolume directly to see what comes back. Offsets worked out by hand are those of a 128-byte
 * image: a 16-byte header, three boot sectors in 384 bytes, then sector n at 400 + (n - 4) * 128.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fs/dos2/outside_change.h"
#include "tests/support/faulty_file.h"
#include "tests/support/mounted_disk.h"
#include "tests/support/mounted_image.h"
#include "ui/button_states.h"

namespace veltor::test {
namespace {

TEST(MountVolume, DensityTable) {
  struct Row {
    FixtureShape shape;
    // The last sector after the mount, not the image's own count: 1040 sectors become 1023 where
    // the links are not wide and stay 1040 where they are.
    uint16_t maxSector;
    // Sectors of 256 bytes give 'D' whatever the size class, but the class still sets the number
    // of VTOC sectors; hence 'D' with two of them on 1040 sectors.
    char density;
    // Above medium size this is (sectors + 80) / (8 * sector size) + 1, rounded down before the 1
    // is added. For 65535 sectors, 65615 / 1024 gives 64 and so 65 sectors of 128 bytes, while
    // 65615 / 2048 gives 32 and so 33 of 256.
    int vtocSectors;
    bool dos25;
    bool big;
  };
  const std::vector<FixtureShape> s = StandardFixtures();
  const std::vector<FixtureShape> x = XfdFixtures();
  const std::vector<FixtureShape> f = FullBootFixtures();
  const Row rows[] = {
      {s[0], 720, 'S', 1, false, false},   {s[1], 1023, 'M', 2, true, false},
      {s[2], 1023, 'M', 2, false, false},  {s[3], 1040, 'M', 2, false, true},
      {s[4], 720, 'D', 1, false, false},   {s[5], 1440, 'D', 1, false, true},
      {s[6], 2880, 'D', 2, false, true},   {s[7], 65535, 'X', 65, false, true},
      {s[8], 65535, 'D', 33, false, true}, {x[0], 720, 'S', 1, false, false},
      {x[1], 1023, 'M', 2, true, false},   {x[2], 720, 'D', 1, false, false},
      {f[0], 720, 'D', 1, false, false},   {f[1], 1440, 'D', 1, false, true},
      {f[2], 65535, 'D', 33, false, true},
      // 256-byte sectors of medium size: two VTOC sectors, the 1023 limit, never DOS 2.5.
      {{"1040x256", 1040, 256, VolumeFormat::kDos2, 2, false, 1023}, 1023, 'D', 2, false, false},
      // More sectors than 16 bits hold: limited to 65535, never wrapped.
      {{"65536x256", 65536, 256, VolumeFormat::kDos2, 2, false, 65535}, 65535, 'D', 33, false,
       true},
      {{"70000x128", 70000, 128, VolumeFormat::kDos2, 2, false, 65535}, 65535, 'X', 65, false,
       true},
  };
  for (const Row& r : rows) {
    MountedImage m;
    m.Open(r.shape);
    EXPECT_EQ(m.vs.maxSector, r.maxSector) << r.shape.name;
    EXPECT_EQ(m.vs.density, r.density) << r.shape.name;
    EXPECT_EQ(m.vs.vtocSectorCount, r.vtocSectors) << r.shape.name;
    EXPECT_EQ(m.vs.layout.UpperVtoc(), r.dos25) << r.shape.name;
    EXPECT_EQ(m.vs.layout.LinksWide(), r.big) << r.shape.name;
    EXPECT_FALSE(m.vs.readOnly) << r.shape.name;
    EXPECT_TRUE(m.ui.boxes.empty()) << r.shape.name;
    // The whole formatted bitmap came in: every sector the format left free is free.
    EXPECT_EQ(CountBitmap(m.vs).free, static_cast<unsigned>(m.vs.freeLower + m.vs.freeUpper))
        << r.shape.name;
  }
}

TEST(MountVolume, Dos25MergesTheSecondaryVtoc) {
  MountedImage m;
  m.Open(StandardFixtures()[1]);
  // The lower count comes from sector 360 and the upper one from sector 1024; together they make
  // the 1010 sectors a DOS 2.5 volume counts.
  EXPECT_EQ(m.vs.freeLower, 707);
  EXPECT_EQ(m.vs.freeUpper, 303);
  // Sector 720 lies between the two bitmaps' ranges and is kept out by the layout, so it must not
  // look free; 721 and 1023 below are the ends of the upper range.
  EXPECT_FALSE(SectorIsFree(m.vs, 720));
  for (int s : {721, 900, 1023}) EXPECT_TRUE(SectorIsFree(m.vs, s)) << s;
  EXPECT_EQ(ComputeButtonStates(m.vs), (ButtonStates{true, true, false, true, Lamp::kPlain}))
      << "Mkd stays disabled on DOS 2.5 even when writable";
}

TEST(SaveVolume, Dos25RewritesTheSecondaryCopyOfTheMainBitmap) {
  MountedImage m;
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[1]);
  const size_t sec1024 = 16 + 384 + (1024 - 4) * 128;
  for (int i = 0; i < 84; ++i) bytes[sec1024 + i] = 0x55;  // stale copy on disk
  m.Open(bytes);
  // One sector on each side of 720, so that each counter falls by one: 721 takes the upper from
  // 303 to 302, and 100 the lower from 707 to 706.
  MarkSector(m.vs, 721, false);
  MarkSector(m.vs, 100, false);
  ASSERT_EQ(SaveVolumeOrEnd(m.vs), Result::kDone);
  const std::vector<uint8_t> after = m.Bytes();
  // The save takes sector 1024 out of the merged buffer, so its first 84 bytes must equal bytes
  // 16-99 of the buffer, whatever the file held there before.
  for (int i = 0; i < 84; ++i) {
    EXPECT_EQ(after[sec1024 + i], m.vs.vtocBuffer[16 + i]) << "byte " << i;
  }
  EXPECT_EQ(after[sec1024 + 122] | (after[sec1024 + 123] << 8), 302);
  const size_t sec360 = 16 + 384 + (360 - 4) * 128;
  EXPECT_EQ(after[sec360 + 3] | (after[sec360 + 4] << 8), 706);

  MountedImage again;
  CloseImage(m.vs);
  // A second mount of the same file shows that both changes reached the disk and are merged back,
  // not just that the first buffer was right.
  again.OpenPath(m.path);
  EXPECT_FALSE(SectorIsFree(again.vs, 721));
  EXPECT_FALSE(SectorIsFree(again.vs, 100));
  EXPECT_EQ(again.vs.freeUpper, 302);
}

TEST(SaveVolume, NonDos25StoresTheSumOfBothCounters) {
  MountedImage m;
  m.Open(StandardFixtures()[2]);
  // Changed without touching the bitmap: the save stores the counters as they stand and doesn't
  // recount. A mount without an upper bitmap leaves freeUpper at 0, so the sum is 1000.
  m.vs.freeLower = 1000;
  ASSERT_EQ(m.vs.freeUpper, 0);
  ASSERT_EQ(SaveVolumeOrEnd(m.vs), Result::kDone);
  const size_t sec360 = 16 + 384 + (360 - 4) * 128;
  const auto after = m.Bytes();
  EXPECT_EQ(after[sec360 + 3] | (after[sec360 + 4] << 8), 1000);
}

// Logs the offsets of every write (and, given `reads`, of every read), to
// check what reaches the file and when.
class WriteLog : public RawFile {
 public:
  // The vectors belong to the caller and must live as long as anything reads or writes through
  // this file.
  WriteLog(std::unique_ptr<RawFile> inner, std::vector<int64_t>& log,
           std::vector<std::pair<int64_t, size_t>>* reads = nullptr)
      : inner_(std::move(inner)), log_(log), reads_(reads) {}
  int64_t Size() override { return inner_->Size(); }
  int64_t ReadAt(int64_t o, void* b, size_t n) override {
    if (reads_) reads_->push_back({o, n});
    return inner_->ReadAt(o, b, n);
  }
  int64_t WriteAt(int64_t o, const void* b, size_t n) override {
    // Logged before the inner call, so a write that fails is in the log as well.
    log_.push_back(o);
    return inner_->WriteAt(o, b, n);
  }

 private:
  std::unique_ptr<RawFile> inner_;
  std::vector<int64_t>& log_;
  std::vector<std::pair<int64_t, size_t>>* reads_;
};

// The mount, and the look again before a change, read the VTOC sectors
// below 360 and the directory's eight sectors each in one transfer.
TEST(MountVolume, ReadsTheVtocAndTheDirectoryInRuns) {
  for (const size_t fixture : {size_t{7}, size_t{8}}) {  // 65535x128, 65535x256
    const FixtureShape shape = StandardFixtures()[fixture];
    MountedImage m;
    std::vector<int64_t> writes;
    std::vector<std::pair<int64_t, size_t>> reads;
    // Has to be set before Open, since the file is wrapped as it is opened.
    m.ui.wrapFile = [&](std::unique_ptr<RawFile> f, const std::string&, OpenMode) {
      return std::make_unique<WriteLog>(std::move(f), writes, &reads);
    };
    m.Open(shape);
    const int size = m.vs.sectorSize, extra = m.vs.vtocSectorCount - 1;
    auto at = [&](int s) { return LocateSector(16, size, false, s).offset; };
    // The extra sectors end just below 360. With 65 VTOC sectors of 128 bytes the run is 296-359,
    // with 33 of 256 bytes it is 328-359; either way it is 8192 bytes. Sector 360 is read on its
    // own beforehand, because its type and total decide the layout.
    const std::pair<int64_t, size_t> vtocRun{at(kMainVtocSector - extra),
                                             static_cast<size_t>(extra * size)};
    // Whole sectors are read even at 256 bytes, 2048 in all, although the directory uses just the
    // first 128 bytes of each.
    const std::pair<int64_t, size_t> dirRun{at(kRootDirSector),
                                            static_cast<size_t>(kDirSectorCount * size)};
    auto count = [&](const std::pair<int64_t, size_t>& call) {
      return std::count(reads.begin(), reads.end(), call);
    };
    EXPECT_EQ(count(vtocRun), 1) << shape.name;
    EXPECT_EQ(count(dirRun), 1) << shape.name;
    EXPECT_LE(reads.size(), 5u) << shape.name;  // the header, sector 360, the two runs
    // Starts the count afresh, so the three reads expected below are the comparison's own: the two
    // runs and one more.
    reads.clear();
    EXPECT_EQ(CompareImageWithMount(m.vs), ImageSinceMount::kAsMounted) << shape.name;
    EXPECT_EQ(reads.size(), 3u) << shape.name;
    EXPECT_EQ(count(vtocRun), 1) << shape.name;
    EXPECT_EQ(count(dirRun), 1) << shape.name;
  }
}

// The VTOC sectors go out in one write, in disk order (the buffer keeps the
// main sector first), then the directory: in one write where its eight
// sectors are the buffer as it lies (128 bytes), else sector by sector.
TEST(SaveVolume, WritesTheVtocInOneWriteBeforeTheDirectory) {
  struct Row {
    size_t fixture;
    std::vector<int> writes;  // the first sector of each write
  };
  const std::vector<Row> rows = {
      {0, {360, 361}},                     // 720x128: one VTOC sector
      {7, {296, 361}},                     // 65535x128: 65 VTOC sectors, 296-360
      {6, {359, 361, 362, 363, 364, 365, 366, 367, 368}},  // 2880x256: 359-360
  };
  for (const Row& row : rows) {
    const FixtureShape shape = StandardFixtures()[row.fixture];
    MountedImage m;
    std::vector<int64_t> log;
    m.ui.wrapFile = [&](std::unique_ptr<RawFile> f, const std::string&, OpenMode) {
      return std::make_unique<WriteLog>(std::move(f), log);
    };
    m.Open(shape);
    const size_t size = static_cast<size_t>(m.vs.sectorSize);
    const int count = m.vs.vtocSectorCount;
    // Leaves the first 100 bytes as mounted, with the type, total and free count among them, and
    // gives the rest a changing pattern in place of the formatted bitmap.
    for (size_t i = 100; i < static_cast<size_t>(count) * size; ++i) {
      m.vs.vtocBuffer[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(SaveVolumeOrEnd(m.vs), Result::kDone) << shape.name;
    auto at = [&](int s) { return LocateSector(16, m.vs.sectorSize, false, s).offset; };
    std::vector<int64_t> expected;
    for (int s : row.writes) expected.push_back(at(s));
    EXPECT_EQ(log, expected) << shape.name;
    const std::vector<uint8_t> bytes = ReadHostFile(m.path);
    // Buffer sector i belongs at disk sector 360 - i, so with 65 sectors the last one lands at
    // 296. The buffer is compared after the save, which first puts the free count into it.
    for (int i = 0; i < count; ++i) {
      const auto disk = bytes.begin() + static_cast<std::ptrdiff_t>(at(kMainVtocSector - i));
      const auto buffer = m.vs.vtocBuffer.begin() + static_cast<std::ptrdiff_t>(i * size);
      EXPECT_TRUE(std::equal(buffer, buffer + static_cast<std::ptrdiff_t>(size), disk))
          << shape.name << ": VTOC sector " << kMainVtocSector - i;
    }
  }
}

// The question comes only on a writable volume whose total is below 3 or above its last sector.
// The rows sit on both edges, 2 against 3 and 721 against 720, and then repeat the bad total of 2
// where nothing could be written anyway.
TEST(MountVolume, BadSectorCountQuestion) {
  struct Row {
    const char* name;
    uint16_t total;
    bool protectBit;
    bool openReadOnly;
    bool asked;
  } rows[] = {
      {"total 2", 2, false, false, true},
      {"total above maxSector", 721, false, false, true},
      {"total 3", 3, false, false, false},
      {"total equal maxSector", 720, false, false, false},
      {"write-protected", 2, true, false, false},
      {"opened read-only", 2, false, true, false},
  };
  for (const Row& r : rows) {
    for (Answer answer : {Answer::kYes, Answer::kNo}) {
      MountedImage m;
      std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
      const size_t sec360 = 16 + 384 + (360 - 4) * 128;
      bytes[sec360 + 1] = static_cast<uint8_t>(r.total & 0xFF);
      bytes[sec360 + 2] = static_cast<uint8_t>(r.total >> 8);
      // Bit 0 of header byte 15 marks the image as write-protected.
      if (r.protectBit) bytes[15] |= 1;
      m.path = m.dir.File("disk.atr");
      WriteHostFile(m.path, bytes);
      if (r.asked) m.ui.Then(answer);
      bool exited = false;
      Result opened = Result::kFailed;
      try {
        opened = m.OpenPath(m.path, r.openReadOnly);
      } catch (const ExitException& e) {
        exited = true;
        EXPECT_EQ(e.status, 1) << r.name;
      }
      if (!r.asked) {
        EXPECT_TRUE(m.ui.boxes.empty()) << r.name;
        EXPECT_FALSE(exited) << r.name;
        EXPECT_EQ(opened, Result::kDone) << r.name;
        // No question was asked, so a pass with the other answer would only repeat this one.
        break;
      }
      ASSERT_EQ(m.ui.boxes.size(), 1u) << r.name;
      EXPECT_EQ(m.ui.boxes[0], (Box{"Probably bad sector count in VTOC.\nOpen in read-only mode?",
                                    "Warning", Icon::kWarning, Buttons::kYesNo}))
          << r.name;
      // Declining ends the run with exit status 1; accepting goes on with the mount.
      EXPECT_EQ(exited, answer == Answer::kNo) << r.name;
      if (answer == Answer::kYes) {
        // Yes sets readOnly, which makes the volume no longer writable. The remount below
        // therefore skips the question, and with it the only step that gives kReadOnly, so it
        // returns kDone.
        EXPECT_TRUE(m.vs.readOnly) << r.name;
        EXPECT_EQ(opened, Result::kReadOnly) << r.name;
        EXPECT_EQ(ComputeButtonStates(m.vs), (ButtonStates{false, false, false, false, Lamp::kHidden}))
            << r.name;
        // Not asked again in this run.
        EXPECT_EQ(MountVolumeOrEnd(m.vs), Result::kDone) << r.name;
        EXPECT_EQ(m.ui.boxes.size(), 1u) << r.name;
      }
    }
  }
}

TEST(MountVolume, ButtonStatesFollowWritability) {
  struct Row {
    const char* name;
    bool protectBit;
    bool openReadOnly;
    ButtonStates expected;
  } rows[] = {
      {"writable", false, false, {true, true, true, true, Lamp::kPlain}},
      {"write-protected", true, false, {false, false, false, false, Lamp::kProtected}},
      {"read-only", false, true, {false, false, false, false, Lamp::kHidden}},
      {"read-only and protected", true, true, {false, false, false, false, Lamp::kHidden}},
  };
  for (const Row& r : rows) {
    MountedImage m;
    std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
    if (r.protectBit) bytes[15] |= 1;
    m.path = m.dir.File("disk.atr");
    WriteHostFile(m.path, bytes);
    m.OpenPath(m.path, r.openReadOnly);
    EXPECT_EQ(ComputeButtonStates(m.vs), r.expected) << r.name;
    // The flag follows the header even when the file was opened read-only, so both reasons can
    // hold at once.
    EXPECT_EQ(m.vs.writeProtected, r.protectBit) << r.name;
  }
}

TEST(MountVolume, MissingDirectoryOrVtocSectorsEndTheProgram) {
  struct Row {
    const char* name;
    // With 364 sectors half of the directory at 361-368 is gone; with 1023 just sector 1024 is
    // missing.
    int keepSectors;  // sectors kept in the file
    bool dos25;
    const char* text;
  } rows[] = {
      {"no directory", 364,  false,
       "Image file doesn't contain all the necessary directory sectors.\n(Maybe it's some kind "
       "of short autobootable image?!)\n"},
      {"no secondary VTOC", 1023, true, "Can't read DOS2.5 medium secondary VTOC sector."},
  };
  for (const Row& r : rows) {
    MountedImage m;
    FixtureShape shape = r.dos25 ? StandardFixtures()[1] : StandardFixtures()[0];
    std::vector<uint8_t> bytes = BuildFormattedImage(shape);
    // The 384 bytes already hold the three boot sectors, hence the 3 taken off the count.
    bytes.resize(16 + 384 + static_cast<size_t>(r.keepSectors - 3) * 128);
    m.ui.lenient = true;  // a cut volume may first ask about its sector count
    try {
      m.Open(bytes);
      ADD_FAILURE() << r.name;
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, r.text) << r.name;
      EXPECT_EQ(e.caption, "Error") << r.name;
    }
  }
}

// Each failure of a mount comes back to the caller with its message: no
// box is shown and the run goes on until the caller ends it.
TEST(MountVolume, EachFailureComesBackAsAStatus) {
  std::vector<uint8_t> short300 = BuildFormattedImage(StandardFixtures()[0]);
  // Three boot sectors and 297 more are 300 * 128 = 38400 bytes, or 0x960 units of 16, which the
  // header is made to say below. Being under 360, the mount stops before reading any VTOC.
  short300.resize(16 + 384 + 297 * 128);
  short300[2] = 0x60;  // 2400 paragraphs of data: 300 sectors
  short300[3] = 0x09;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int unreadable;  // the sector whose read fails (0: none)
    MessageId message;
  } kCases[] = {
      {"fewer than 360 sectors", short300, 0, MessageId::kNoVtocOrDirectory},
      {"sector 360", BuildFormattedImage(StandardFixtures()[0]), 360, MessageId::kMainVtocUnreadable},
      {"DOS 2.5's sector 1024", BuildFormattedImage(StandardFixtures()[1]), 1024,
       MessageId::kDos25VtocUnreadable},
      {"the VTOC sector below 360", BuildFormattedImage(StandardFixtures()[2]), 359,
       MessageId::kExtraVtocUnreadable},
      {"a directory sector", BuildFormattedImage(StandardFixtures()[0]), 363,
       MessageId::kDirectoryUnreadable},
  };
  for (const auto& c : kCases) {
    MountedImage m;
    m.path = m.dir.File("disk.atr");
    WriteHostFile(m.path, c.bytes);
    Faults faults;
    if (c.unreadable) {
      // Covers exactly one sector. For 363 the read of the whole directory run fails first; the
      // sectors are then read singly, 361 and 362 succeed, and 363 is the one reported.
      faults.failReadFrom = FixtureSectorOffset(16, 128, false, c.unreadable);
      faults.failReadTo = faults.failReadFrom + 128;
    }
    InjectFaults(m.ui, m.path, faults);
    // What the opening helper would otherwise do is done by hand, so that the status itself can be
    // looked at. ResetVolumeState leaves platform and path alone, so they may be set before it.
    m.vs.platform = &m.ui;
    m.vs.imagePath = m.path;
    DetectImageKind(m.vs, m.path);
    ResetVolumeState(m.vs);
    const Status opened = OpenImage(m.vs);
    EXPECT_EQ(opened.result(), Result::kFailed) << c.name;
    EXPECT_TRUE(opened.HasMessage()) << c.name;
    EXPECT_EQ(opened.message(), c.message) << c.name;
    EXPECT_TRUE(EndsRun(opened)) << c.name;
    EXPECT_TRUE(m.ui.boxes.empty()) << c.name;
  }

  MountedImage missing;
  missing.vs.platform = &missing.ui;
  missing.vs.imagePath = missing.dir.File("none.atr");
  ResetVolumeState(missing.vs);
  // A path that isn't there fails for read-write and again for read-only; only then does the
  // message come back, with the path as its one field.
  const Status opened = OpenImage(missing.vs);
  EXPECT_EQ(opened.message(), MessageId::kImageOpenFailed);
  EXPECT_EQ(opened.fields(), std::vector<std::string>{missing.vs.imagePath});
  EXPECT_EQ(opened.Text(), "Can't open file \"" + missing.vs.imagePath + "\".");
}

// Declining the bad-count question is a failure without a message; the
// front end ends the run with status 1 (BadSectorCountQuestion).
TEST(MountVolume, DecliningTheBadCountQuestionComesBackQuietly) {
  MountedImage m;
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
  bytes[16 + 384 + (360 - 4) * 128 + 1] = 2;  // a total of 2 sectors
  bytes[16 + 384 + (360 - 4) * 128 + 2] = 0;
  m.path = m.dir.File("disk.atr");
  WriteHostFile(m.path, bytes);
  m.vs.platform = &m.ui;
  m.vs.imagePath = m.path;
  ResetVolumeState(m.vs);
  m.ui.Then(Answer::kNo);
  const Status opened = OpenImage(m.vs);
  EXPECT_EQ(opened.result(), Result::kDeclined);
  EXPECT_FALSE(opened.HasMessage());
  // The run ends although there is no message, so a caller has to ask EndsRun and can't go by
  // HasMessage.
  EXPECT_TRUE(EndsRun(opened));
  EXPECT_EQ(m.ui.boxes.size(), 1u);  // the question alone
}

TEST(SaveVolume, AFailedWriteComesBackAsAStatus) {
  const struct {
    int sector;
    MessageId message;
  } kCases[] = {{360, MessageId::kVtocWriteFailed}, {361, MessageId::kDirectoryWriteFailed}};
  for (const auto& c : kCases) {
    MountedDisk d;
    Faults faults;
    d.OpenWithFaults(StandardFixtures()[0], faults);
    // Set after the mount, which therefore runs without faults; the open file sees the change
    // because it works on this same object.
    faults.failWriteFrom = d.Offset(c.sector);
    faults.failWriteTo = faults.failWriteFrom + 128;
    // The VTOC goes first, so in the case of sector 361 it is already in the file when the
    // directory's write fails.
    const Status saved = SaveVolume(d.vs());
    EXPECT_EQ(saved.result(), Result::kFailed) << c.sector;
    EXPECT_EQ(saved.message(), c.message) << c.sector;
    EXPECT_TRUE(d.ui.boxes.empty()) << c.sector;
    // An operation that meets it keeps it for the front end and stops.
    EXPECT_FALSE(Proceed(d.vs(), saved)) << c.sector;
    EXPECT_EQ(d.vs().failure.message(), c.message) << c.sector;
  }
}

TEST(SaveVolume, RefusedOnAReadOnlyImage) {
  MountedImage m;
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
  bytes[15] |= 1;
  m.Open(bytes);
  // One answer is enough: the VTOC save reports the read-only image, and SaveVolume returns
  // without trying the directory.
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(SaveVolumeOrEnd(m.vs), Result::kReadOnly);
  EXPECT_EQ(m.ui.boxes.back().text, "Atari disk file is READ ONLY.");
  EXPECT_EQ(m.Bytes(), bytes);
}

TEST(MountVolume, AnyBytesMountOrFailWithAMessage) {
  // Garbage of every kind: either a mounted volume or a specified error.
  uint32_t seed = 12345;
  // A fixed seed gives the same garbage on each run, so a failure can be repeated. The byte is
  // taken from bits 16-23, as the lowest bits of such a generator repeat quickly.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  // The larger sizes are those of real images: 16 + 360 * 128 = 46096, then 720 and 1040 sectors
  // of 128 bytes, and 720 of 256 with three short boot sectors, 16 + 384 + 717 * 256 = 183952.
  for (size_t size : {0u, 15u, 16u, 400u, 46096u, 92176u, 133136u, 183952u}) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = next();
    if (size >= 6) {
      // A valid signature and, on even lengths, a sector size of 0x0080 = 128 get the garbage past
      // the header, so that it reaches the VTOC and directory code.
      bytes[0] = 0x96;
      bytes[1] = 0x02;
      bytes[4] = 0x80;
      bytes[5] = static_cast<uint8_t>(size % 2 ? 0x01 : 0x00);
    }
    MountedImage m;
    m.ui.lenient = true;
    try {
      m.Open(bytes);
      // A mount refuses a volume ending below sector 360, so one that succeeds has at least the
      // main VTOC sector. The two exceptions caught below are the accepted ways to fail.
      EXPECT_GE(m.vs.maxSector, 360) << size;
    } catch (const FatalErrorException&) {
    } catch (const ExitException&) {
    }
  }
}

}  // namespace
}  // namespace veltor::test
