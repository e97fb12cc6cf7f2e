/*
 * Checks how an image's container is recognised, refused or opened read-only, and how single
 * sectors move to and from it. Most tests build an image as bytes in memory, change a few of them
 * by offset and open it through MountedImage, whose `vs` is the volume state and whose `ui`
 * records the boxes shown. A refused image surfaces as a FatalErrorException carrying the box's
 * text and caption. Answers to boxes are queued with Then before the call that asks. The transfer
 * tests also watch streamFailed, which one failed transfer sets and the next mount clears.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/mounted_image.h"
#include "ui/button_states.h"

namespace veltor::test {
namespace {

// The name alone decides here, since no file is opened. The extension must come last and have a
// name before it: "disk.atr.bak" and a bare ".atr" both stay unknown.
TEST(DetectImageKind, ByExtensionIgnoringCase) {
  struct Row {
    const char* path;
    ImageKind kind;
    int headerLength;
  } rows[] = {
      {"disk.atr", kKindAtr, 16},   {"DISK.ATR", kKindAtr, 16},  {"x.Atr", kKindAtr, 16},
      {"a/b/c.xfd", kKindXfd, 0},   {"GAME.XFD", kKindXfd, 0},   {".atr", kKindUnknown, -1},
      {"disk.atr.bak", kKindUnknown, -1}, {"disk.at", kKindUnknown, -1}, {"", kKindUnknown, -1},
  };
  for (const Row& r : rows) {
    VolumeState vs;
    // A value no kind uses: finding -1 afterwards proves that an unknown extension leaves
    // headerLength alone, which the default of 0 could not tell from an XFD.
    vs.headerLength = -1;
    DetectImageKind(vs, r.path);
    EXPECT_EQ(vs.imageKind, r.kind) << r.path;
    EXPECT_EQ(vs.headerLength, r.headerLength) << r.path;
  }
}

// A header with the magic and the sector size, low byte first: 128 gives 0x80 0x00 and 256 gives
// 0x00 0x01. The paragraph count stays zero, so these headers never state a data size.
std::vector<uint8_t> AtrHeader(int sectorSize) {
  std::vector<uint8_t> h(16, 0);
  h[0] = 0x96;
  h[1] = 0x02;
  h[4] = static_cast<uint8_t>(sectorSize & 0xFF);
  h[5] = static_cast<uint8_t>(sectorSize >> 8);
  return h;
}

// The body is all zeros; `head` is a copy, so one header can serve several rows.
std::vector<uint8_t> WithBody(std::vector<uint8_t> head, size_t bodyBytes) {
  head.resize(head.size() + bodyBytes, 0);
  return head;
}

// The rows sit just outside the limits. 359 sectors of 128 bytes end one short of the VTOC at
// sector 360, 92161 is one byte above the single-density XFD size, and 720 * 256 = 184320 is 384
// bytes more than the 183936 that an XFD with short boot sectors has.
TEST(CheckContainer, RefusesBadContainersWithTheirMessage) {
  const std::string kShort =
      "Image file doesn't contain main VTOC sector and directory sectors.\n(Maybe it's some kind "
      "of short autobootable image?!)\n";
  const std::string kXfd =
      "Sorry.\nXFD format files are supported\nwith 90KB (single), 130KB (medium) and 179KB "
      "(double) size only.";
  std::vector<uint8_t> badMagic = AtrHeader(128);
  badMagic[0] = 0x97;
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string text;
    std::string caption;
  } rows[] = {
      {"empty.atr", {}, "Can't read head bytes from ATR file.", "Error"},
      {"short.atr", {0x96, 0x02, 0x80}, "Can't read head bytes from ATR file.", "Error"},
      {"magic.atr", WithBody(badMagic, 92160), "This isn't a valid ATR file.", "Error"},
      {"s1024.atr", WithBody(AtrHeader(1024), 92160),
       "Sorry.\nOnly 128 and 256 bytes sector size is supported.", "Error"},
      {"s0.atr", WithBody(AtrHeader(0), 92160),
       "Sorry.\nOnly 128 and 256 bytes sector size is supported.", "Error"},
      {"header.atr", AtrHeader(128), kShort, "Error"},
      {"359.atr", WithBody(AtrHeader(128), 359 * 128), kShort, "Error"},
      {"small.xfd", std::vector<uint8_t>(1000), kXfd, "Not supported"},
      {"long.xfd", std::vector<uint8_t>(92161), kXfd, "Not supported"},
      {"empty.xfd", {}, kXfd, "Not supported"},
      // XFD keeps its three sizes: no full-size boot sectors there.
      {"full-boot.xfd", std::vector<uint8_t>(720 * 256), kXfd, "Not supported"},
      {"disk.img", std::vector<uint8_t>(92160), "Sorry.\nUnknown file type (extender).", "Error"},
      {"disk.atr.bak", std::vector<uint8_t>(92160), "Sorry.\nUnknown file type (extender).",
       "Error"},
  };
  for (const Row& r : rows) {
    MountedImage m;
    try {
      m.Open(r.bytes, r.name);
      // Reached only when Open returned without throwing, so a container that is wrongly accepted
      // fails the row instead of passing unnoticed.
      ADD_FAILURE() << r.name << " mounted";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, r.text) << r.name;
      EXPECT_EQ(e.caption, r.caption) << r.name;
    }
  }
}

// An ATR header makes the file an ATR whatever its name; a file named XFD
// with one of XFD's sizes stays an XFD even when its boot sector begins
// with the same two bytes.
TEST(CheckContainer, TheAtrMagicWinsOverTheName) {
  // The fixture's 720 sectors are expected under every name, including one that claims to be an
  // XFD or a DCM.
  const std::vector<uint8_t> atr = BuildFormattedImage(StandardFixtures()[0]);
  std::vector<uint8_t> xfd(kXfdSingleBytes, 0);
  xfd[0] = 0x96;
  xfd[1] = 0x02;
  const struct {
    const char* name;
    // A reference, so the rows share `atr` and `xfd`, which have to outlive the table.
    const std::vector<uint8_t>& bytes;
    ImageKind kind;
    uint16_t maxSector;
  } rows[] = {
      {"disk.dcm", atr, kKindAtr, 720},   {"disk", atr, kKindAtr, 720},
      {"disk.atr.bak", atr, kKindAtr, 720}, {"renamed.xfd", atr, kKindAtr, 720},
      {"boot.xfd", xfd, kKindXfd, 720},
  };
  for (const auto& r : rows) {
    MountedImage m;
    m.ui.lenient = true;
    m.Open(r.bytes, r.name);
    EXPECT_EQ(m.vs.imageKind, r.kind) << r.name;
    EXPECT_EQ(m.vs.headerLength, r.kind == kKindAtr ? 16 : 0) << r.name;
    EXPECT_EQ(m.vs.maxSector, r.maxSector) << r.name;
  }
}

TEST(OpenImage, MissingFileAndDirectoryCannotBeOpened) {
  MountedImage m;
  // The first path names nothing and the second a folder with an image's name. The folder is made
  // on both passes; the second mkdir finds it there and its result is ignored.
  for (const std::string& path : {m.dir.File("missing.atr"), m.dir.path() + "/sub.atr"}) {
    ::mkdir((m.dir.path() + "/sub.atr").c_str(), 0700);
    try {
      m.OpenPath(path);
      ADD_FAILURE() << path;
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, "Can't open file \"" + path + "\".");
      EXPECT_EQ(e.caption, "Error");
    }
  }
}

// The lock belongs to the open image, so `first` must stay mounted while `second` opens the same
// path.
TEST(OpenImage, SecondRunOnALockedImageIsReadOnly) {
  MountedImage first;
  first.Open(StandardFixtures()[0]);
  EXPECT_FALSE(first.vs.readOnly);
  MountedImage second;
  second.OpenPath(first.path);
  EXPECT_TRUE(second.vs.readOnly);
  EXPECT_EQ(ComputeButtonStates(second.vs).lamp, Lamp::kHidden);
  // Once the first run lets go, a new run may write again.
  CloseImage(first.vs);
  // `second` is still mounted at this point: a read-only mount doesn't keep a later one from
  // writing.
  MountedImage third;
  third.OpenPath(first.path);
  EXPECT_FALSE(third.vs.readOnly);
}

// Each row brings about one cause, then checks the recorded reason, whether the image is writable
// and the phrase handed to the platform. A null text marks the writable case, in which no phrase
// may be handed over.
TEST(OpenImage, TheReadOnlyErrorSaysWhy) {
  const std::vector<uint8_t> plain = BuildFormattedImage(StandardFixtures()[0]);
  std::vector<uint8_t> protectedBit = plain;
  // Byte 15 of the header holds the flags, and bit 0 is write protection.
  protectedBit[15] |= 1;
  std::vector<uint8_t> badCount = plain;
  // The low byte of the VTOC's total: header 16, boot sectors 384, then 356 sectors of 128 bytes
  // up to sector 360, plus 1, which is offset 45969.
  badCount[16 + 384 + (360 - 4) * 128 + 1] = 0xFF;  // VTOC total above the volume
  struct Row {
    const char* name;
    const std::vector<uint8_t>* bytes;
    bool requested, lockedElsewhere, notWritable;
    ReadOnlyReason reason;
    const char* text;
  } rows[] = {
      {"writable", &plain, false, false, false, ReadOnlyReason::kNone, nullptr},
      {"requested", &plain, true, false, false, ReadOnlyReason::kRequested,
       "it was opened read-only on request"},
      {"locked", &plain, false, true, false, ReadOnlyReason::kLocked,
       "another program holds its lock"},
      {"not writable", &plain, false, false, true, ReadOnlyReason::kNotWritable,
       "the file isn't writable"},
      {"write-protect bit", &protectedBit, false, false, false, ReadOnlyReason::kWriteProtected,
       "the ATR header's write-protect flag is set"},
      {"bad sector count", &badCount, false, false, false, ReadOnlyReason::kBadSectorCount,
       "the VTOC's sector count looks wrong"},
  };
  for (const Row& r : rows) {
    // Declared outside the condition so that its lock lasts until the end of the row.
    MountedImage holder;
    if (r.lockedElsewhere) holder.Open(*r.bytes);
    MountedImage m;
    m.path = r.lockedElsewhere ? holder.path : m.dir.File("disk.atr");
    if (!r.lockedElsewhere) WriteHostFile(m.path, *r.bytes);
    if (r.notWritable) {
      // Only the read/write open is made to fail; an open in another mode gets the real file, so
      // the mount can fall back to reading.
      m.ui.wrapFile = [](std::unique_ptr<RawFile> f, const std::string&, OpenMode mode) {
        return mode == OpenMode::kReadWrite ? nullptr : std::move(f);
      };
    }
    // The answer must be queued before OpenPath, because the mount itself asks about the sector
    // count.
    if (r.reason == ReadOnlyReason::kBadSectorCount) m.ui.Then(Answer::kYes);
    m.OpenPath(m.path, r.requested);
    EXPECT_EQ(m.vs.WhyReadOnly(), r.reason) << r.name;
    EXPECT_EQ(m.vs.Writable(), r.text == nullptr) << r.name;
    // Drops the boxes the mount showed, so that the count below covers ReportReadOnly alone.
    m.ui.boxes.clear();
    m.ui.Then(Answer::kOk);
    ReportReadOnly(m.vs);
    ASSERT_EQ(m.ui.boxes.size(), 1u) << r.name;
    EXPECT_EQ(m.ui.boxes[0].text, "Atari disk file is READ ONLY.") << r.name;
    EXPECT_EQ(m.ui.readOnlyReasons,
              r.text ? std::vector<std::string>{r.text} : std::vector<std::string>{})
        << r.name;
  }
}

// Sectors 1-3 take 128 bytes each even with 256-byte sectors, so sector 3 starts at 16 + 256 and
// sector 4 at 16 + 384. Marking both ends of sector 4 shows that its full 256 bytes are read from
// the right place.
TEST(SectorIo, LayoutOfShortBootSectorsOnDoubleDensity) {
  MountedImage m;
  FixtureShape shape{"720x256", 720, 256};
  std::vector<uint8_t> bytes = BuildFormattedImage(shape);
  bytes[16 + 256] = 0xA3;        // first byte of sector 3
  bytes[16 + 384] = 0xA4;        // first byte of sector 4
  bytes[16 + 384 + 255] = 0xE4;  // last byte of sector 4
  m.Open(bytes);
  uint8_t buf[256] = {};
  EXPECT_EQ(ReadSector(m.vs, buf, 3, 0, false), 128);
  EXPECT_EQ(buf[0], 0xA3);
  EXPECT_EQ(ReadSector(m.vs, buf, 4, 0, false), 256);
  EXPECT_EQ(buf[0], 0xA4);
  EXPECT_EQ(buf[255], 0xE4);
  // An explicit length overrides the natural size: half of the sector is a valid transfer.
  EXPECT_EQ(ReadSector(m.vs, buf, 4, 128, false), 128);
}

TEST(SectorIo, RangeTestAndAllowBeyondMax) {
  MountedImage m;
  m.Open(StandardFixtures()[1]);  // DOS 2.5: maxSector 1023, sector 1024 in the file
  ASSERT_EQ(m.vs.maxSector, 1023);
  uint8_t buf[256];
  // Sector 1024 lies above maxSector, so it is refused although the file holds it. The next read
  // gets it with allowBeyondMax, which is how DOS 2.5's second VTOC sector can be reached.
  EXPECT_EQ(ReadSector(m.vs, buf, 1024, 128, false), 0);
  EXPECT_FALSE(m.vs.streamFailed) << "a range refusal leaves the stream good";
  EXPECT_EQ(ReadSector(m.vs, buf, 1024, 128, true), 128);
  EXPECT_EQ(ReadSector(m.vs, buf, 1023, 0, false), 128);
}

// The file ends inside sector 1000, so the sector is within maxSector but can't be read whole.
// After that even sector 1 fails, and neither a sector nor the header may be written.
TEST(SectorIo, FailedTransferFailsEverythingUntilTheNextMount) {
  MountedImage m;
  const std::vector<uint8_t> bytes = CutInsideSector1000();
  m.Open(bytes);
  ASSERT_EQ(m.vs.maxSector, 1023);
  uint8_t buf[128];
  EXPECT_EQ(ReadSector(m.vs, buf, 1000, 0, false), 0);
  EXPECT_EQ(ReadSector(m.vs, buf, 1, 0, false), 0);
  EXPECT_EQ(WriteSector(m.vs, buf, 5, 0, false), 0);
  EXPECT_FALSE(WriteAtrHeader(m.vs));
  const auto before = m.Bytes();
  EXPECT_EQ(before, bytes) << "nothing was written while failing";

  // Mounting again clears the failure, and the same file reads as before.
  MountVolumeOrEnd(m.vs);
  EXPECT_EQ(ReadSector(m.vs, buf, 1, 0, false), 128);
}

TEST(SectorIo, SectorZeroFailsAndWriteBeyondTheEndExtends) {
  MountedImage m;
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
  // The last sector is cut off while the header keeps its count; maxSector must follow the bytes
  // really there, hence 719.
  bytes.resize(bytes.size() - 128);  // 719 sectors; the ATR header still says 720
  m.Open(bytes);
  ASSERT_EQ(m.vs.maxSector, 719);
  uint8_t buf[128] = {1, 2, 3};
  // Unlike a sector above maxSector, sector 0 counts as a failed transfer and blocks the stream,
  // so a new mount is needed before the write below.
  EXPECT_EQ(ReadSector(m.vs, buf, 0, 0, false), 0);
  EXPECT_TRUE(m.vs.streamFailed);
  MountVolumeOrEnd(m.vs);
  // A sector inside maxSector but past the data written so far.
  m.vs.maxSector = 720;
  // With maxSector raised by hand, sector 720 starts exactly at the end of the file, and writing
  // it adds its 128 bytes.
  EXPECT_EQ(WriteSector(m.vs, buf, 720, 0, false), 128);
  EXPECT_EQ(m.Bytes().size(), bytes.size() + 128);
}

// Saving goes through the same blocked stream, so an earlier failed read is enough to stop it at
// the VTOC.
TEST(SectorIo, SaveAfterAFailedTransferEndsTheProgram) {
  MountedImage m;
  m.Open(CutInsideSector1000());
  uint8_t buf[128];
  EXPECT_EQ(ReadSector(m.vs, buf, 1000, 0, false), 0);
  try {
    SaveVolumeOrEnd(m.vs);
    ADD_FAILURE() << "saved";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text, "I can't write VTOC sectors.");
    EXPECT_EQ(e.caption, "Fatal error");
  }
}

// The image is opened plainly here: the function shows its box without checking the state itself.
// Comparing the whole list also proves that mounting showed none.
TEST(ReportReadOnly, ShowsTheBox) {
  MountedImage m;
  m.Open(StandardFixtures()[0]);
  m.ui.Then(Answer::kOk);
  ReportReadOnly(m.vs);
  EXPECT_EQ(m.ui.boxes,
            (std::vector<Box>{{"Atari disk file is READ ONLY.", "Error", Icon::kError, Buttons::kOk}}));
}

}  // namespace
}  // namespace veltor::test
