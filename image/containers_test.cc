/*
 * Checks that each container is chosen for the right file, gives back the sectors it was made
 * from, and refuses or stores changes as it should. Most tests start from a formatted ATR, encode
 * it with the fixture helpers (DcmOf, AtxOf, ProOf, GzipOf), mount the result through MountedImage
 * and compare it with the ATR. Bids are tested without a mount, and the split archive through
 * CheckContainer alone. The last tests follow a DCM through write, commit and reopening, since its
 * changes stay in memory until the commit.
 */
#include "image/container.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image/dcm_codec.h"
#include "image/gzip_image.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

// Built on the first call and shared after that; tests that alter the bytes work on a copy.
const Bytes& Atr720() {
  static const Bytes atr = BuildFormattedImage(StandardFixtures()[0]);
  return atr;
}

// The unit the table gives a file of these first bytes, size and name.
std::string Chosen(const Bytes& head, int64_t size, const std::string& name) {
  // The head is cut to kProbeBytes, as a unit sees it in a real probe. `size` is passed
  // separately, so a row can claim a length its bytes don't have.
  const ContainerProbe probe{std::span<const uint8_t>(head.data(), std::min(head.size(), kProbeBytes)),
                             size, name};
  const ContainerUnit* unit = ChooseContainer(probe);
  return unit ? unit->name : "";
}

TEST(ContainerBids, TheBytesDecideAndTheNameBreaksATie) {
  const Bytes atr = Atr720();
  const Bytes xfd = SectorsOfAtr(atr);
  Bytes xfdWithMagic = xfd;
  // The ATR magic $0296, low byte first, placed where an XFD has the first bytes of sector 1.
  xfdWithMagic[0] = 0x96, xfdWithMagic[1] = 0x02;
  // gzip's magic and a PRO header at once: $1F8B records.
  const Bytes gzipAndPro = {0x1F, 0x8B, 'P', '2'};
  // PRO checks the file length against its record count, so the size has to fit: 16 + 140 * 8075 =
  // 1130516. Any other size would leave gzip as the only content bid.
  const int64_t gzipAndProSize = 16 + 140 * int64_t{0x1F8B};
  const Bytes zeros(16, 0);
  // `unit` is the name of the expected winner, or "" when no unit may bid.
  struct Row {
    const char* name;
    Bytes head;
    int64_t size;
    const char* unit;
  } rows[] = {
      {"disk.atr", atr, 92176, "ATR"},
      {"disk.dcm", atr, 92176, "ATR"},  // content over the name
      {"disk", DcmOf(atr), 2000, "DCM"},
      {"disk.atr", DcmOf(atr), 2000, "DCM"},
      {"GAME.ATX", AtxOf(atr), 100000, "ATX"},
      {"disk.atr", AtxOf(atr), 100000, "ATX"},
      {"disk.pro", ProOf(atr), 16 + 140 * 720, "PRO"},
      {"disk.atr", ProOf(atr), 16 + 140 * 720, "PRO"},
      {"disk.pro", ProOf(atr), 16 + 140 * 720 + 1, ""},  // the length is part of the header
      {"disk.atr.gz", GzipOf(atr), 3000, "gzip"},
      {"disk", GzipOf(atr), 3000, "gzip"},
      // Two content bids: the name's extension decides, the table's order
      // when it names neither.
      {"disk.pro", gzipAndPro, gzipAndProSize, "PRO"},
      {"disk.gz", gzipAndPro, gzipAndProSize, "gzip"},
      {"disk", gzipAndPro, gzipAndProSize, "PRO"},
      // XFD: its name and one of its sizes, over an ATR magic in its boot sector.
      {"disk.xfd", xfd, 92160, "XFD"},
      {"disk.xfd", xfdWithMagic, 92160, "XFD"},
      {"disk.xfd", xfdWithMagic, 92161, "ATR"},
      {"disk", xfd, 92160, ""},
      // Only the name: the unit opens it to its own refusal.
      {"disk.atr", zeros, 92176, "ATR"},
      {"disk.xfd", zeros, 1000, "XFD"},
      // Nothing wants it.
      {"disk.dcm", zeros, 92176, ""},
      {"disk.atx", zeros, 92176, ""},
      {"disk.gz", zeros, 92176, ""},
      {"disk.img", zeros, 92160, ""},
  };
  for (const Row& r : rows) {
    // The first byte goes out as an int; as a uint8_t it would print as a character.
    EXPECT_EQ(Chosen(r.head, r.size, r.name), r.unit) << r.name << " " << int{r.head[0]};
  }
}

// Sector by sector, a container gives the ATR's data back.
void ExpectSectorsOf(VolumeState& vs, const Bytes& atr, const std::string& what) {
  // The expected count comes from the ATR itself: its length less the 16-byte header, and the
  // sector size at bytes 4-5. A fatal assertion in this helper leaves only the helper, so the
  // calling test goes on to its next row.
  const int64_t sectors = SectorsInData(static_cast<int64_t>(atr.size()) - 16, Get16(&atr[4]), false);
  // The mount may use fewer (a DOS 2.5 volume stops at 1023).
  ASSERT_EQ(SectorsInData(vs.dataSize, vs.sectorSize, vs.fullSizeBootSectors), sectors) << what;
  // Room for the longest sector compared here, 256 bytes.
  std::vector<uint8_t> got(256);
  for (int s = 1; s <= sectors; ++s) {
    const Bytes want = AtrSector(atr, s);
    // The length is compared as well as the data: sectors 1-3 give 128 bytes even on a disk of
    // 256-byte sectors.
    ASSERT_EQ(ReadSector(vs, got.data(), s, 0, true), static_cast<int>(want.size()))
        << what << " sector " << s;
    ASSERT_EQ(0, std::memcmp(got.data(), want.data(), want.size())) << what << " sector " << s;
  }
}

TEST(Containers, EachGivesTheSectorsOfTheDiskItHolds) {
  const std::vector<FixtureShape> shapes = {StandardFixtures()[0], StandardFixtures()[1],
                                            StandardFixtures()[4]};
  for (const FixtureShape& shape : shapes) {
    const Bytes atr = BuildFormattedImage(shape);
    struct Row {
      std::string name;
      Bytes bytes;
      std::string container;
      std::string readOnly;  // the reason's text
    };
    // An empty reason means the container can be changed; of these rows only DCM can. The gzip
    // names show which inner format was found, and the .xfz row packs the bare sectors without an
    // ATR header.
    std::vector<Row> rows = {
        {"disk.dcm", DcmOf(atr), "DCM", ""},
        {"disk.atx", AtxOf(atr), "ATX", "ATX images are kept as they are"},
        {"disk.atr.gz", GzipOf(atr), "ATR (gzip)",
         "the image is compressed; `veltor-cli convert` unpacks it"},
        {"disk.xfz", GzipOf(SectorsOfAtr(atr)), "XFD (gzip)",
         "the image is compressed; `veltor-cli convert` unpacks it"},
    };
    // The PRO row is added only for the disk of 720 sectors of 128 bytes; the other shapes are
    // left out for that format.
    if (shape.sectors == 720 && shape.sectorSize == 128) {
      rows.push_back({"disk.pro", ProOf(atr), "PRO", "PRO images are kept as they are"});
    }
    for (const Row& r : rows) {
      const std::string what = shape.name + " as " + r.name;
      MountedImage m;
      m.Open(r.bytes, r.name);
      EXPECT_EQ(ContainerName(m.vs), r.container) << what;
      EXPECT_EQ(ReadOnlyReasonText(m.vs.WhyReadOnly()), r.readOnly) << what;
      ExpectSectorsOf(m.vs, atr, what);
      // The mount itself must succeed without showing a message.
      EXPECT_TRUE(m.ui.boxes.empty()) << what;
    }
  }
}

TEST(Containers, AReadOnlyContainerSaysWhyWhenAChangeIsRefused) {
  const Bytes atr = Atr720();
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
           {"disk.atx", AtxOf(atr)}, {"disk.pro", ProOf(atr)}, {"disk.atz", GzipOf(atr)}}) {
    MountedImage m;
    m.Open(bytes, name);
    EXPECT_FALSE(m.vs.Writable()) << name;
    // The answer is queued before the call, because SaveVtoc shows its box while it runs.
    m.ui.Then(Answer::kOk);
    EXPECT_EQ(SaveVtoc(m.vs).result(), Result::kReadOnly) << name;
    ASSERT_EQ(m.ui.boxes.size(), 1u) << name;
    EXPECT_EQ(m.ui.boxes[0].text, "Atari disk file is READ ONLY.") << name;
    // The box keeps its general text; the container's own reason travels beside it and must match
    // what WhyReadOnly gives.
    ASSERT_EQ(m.ui.readOnlyReasons.size(), 1u) << name;
    EXPECT_EQ(m.ui.readOnlyReasons[0], ReadOnlyReasonText(m.vs.WhyReadOnly())) << name;
    EXPECT_EQ(m.Bytes(), bytes) << name << " is as it was";
  }
  // Read-only on request keeps that reason.
  MountedImage asked;
  // Written and opened by hand, since this mount has to ask for read-only.
  WriteHostFile(asked.dir.File("disk.atx"), AtxOf(atr));
  (void)asked.OpenPath(asked.dir.File("disk.atx"), /*readOnly=*/true);
  // An ATX has a reason of its own, but the user's request takes precedence over it.
  EXPECT_EQ(asked.vs.WhyReadOnly(), ReadOnlyReason::kRequested);
}

TEST(Containers, BadSectorsOfARecordedDiskFailWithTheirReason) {
  const Bytes atr = Atr720();
  // ATX status: $08 CRC error, $20 deleted data; PRO (inverted): $F7 CRC error.
  struct Row {
    // `faults` maps each bad sector to the reason expected for it; its size is also the expected
    // count of bad sectors.
    std::string name;
    Bytes bytes;
    std::map<int, const char*> faults;
  } rows[] = {
      {"disk.atx", AtxOf(atr, {{5, 0x08}, {700, 0x20}}), {{5, "CRC error"}, {700, "deleted data"}}},
      {"disk.pro", ProOf(atr, {{5, 0xF7}}), {{5, "CRC error"}}},
  };
  for (const Row& r : rows) {
    MountedImage m;
    m.Open(r.bytes, r.name);
    // Four sectors of room; the longest transfer below is a run of three.
    std::vector<uint8_t> buffer(128 * 4);
    for (const auto& [sector, reason] : r.faults) {
      EXPECT_EQ(ReadSector(m.vs, buffer.data(), sector, 0, false), 0) << r.name << " " << sector;
      ASSERT_NE(SectorFault(m.vs, sector), nullptr) << r.name << " " << sector;
      EXPECT_STREQ(SectorFault(m.vs, sector), reason) << r.name << " " << sector;
      // The run puts the bad sector in the middle: for sector 5 it covers 4 to 6. One unreadable
      // sector must fail the whole run.
      EXPECT_FALSE(ReadSectorRun(m.vs, buffer.data(), sector - 1, 3)) << r.name << " " << sector;
    }
    // A recorded fault belongs to its sector, not to the host file, so it must not mark the stream
    // as failed. Sector 6, right after a bad one, still reads in full and has no fault.
    EXPECT_FALSE(m.vs.streamFailed) << r.name << ": the other sectors still read";
    EXPECT_EQ(ReadSector(m.vs, buffer.data(), 6, 0, false), 128) << r.name;
    EXPECT_EQ(SectorFault(m.vs, 6), nullptr) << r.name;
    EXPECT_EQ(m.vs.container->Health().badSectors, static_cast<int>(r.faults.size())) << r.name;
  }
}

TEST(Containers, HostileFilesAreRefusedWithTheirReason) {
  // A sector past 9999; a run that goes past the end of the file.
  Bytes farSector = {0xFA, 0x81, 0x10, 0x27, 0x47};
  farSector.insert(farSector.end(), 128, 1);
  farSector.push_back(0x45);
  const Bytes cutRun = {0xFA, 0x81, 0x01, 0x00, 0x43, 0x80, 0x00};
  Bytes density3 = AtxOf(Atr720());
  // Replaces the density in the ATX header with one the reader doesn't know; the rest of the file
  // stays as built.
  density3[18] = 3;
  Bytes cut = GzipOf(Atr720());
  cut.resize(cut.size() / 2);
  // One byte over the limit, and all zeros, so it packs into a small file: the refusal has to come
  // from the unpacked length, not from the stored size.
  const Bytes bomb = GzipOf(Bytes(kLargestImageBytes + 1, 0));
  struct Row {
    const char* name;
    Bytes bytes;
    std::string text;
  } rows[] = {
      {"far.dcm", farSector, "This isn't a valid DCM file:\nsector number 10000 is out of range."},
      {"run.dcm", cutRun, "This isn't a valid DCM file:\nthe archive ends in sector 1."},
      {"d3.atx", density3, "This isn't a valid ATX file:\nunknown density 3 in the ATX header."},
      {"cut.atr.gz", cut, "This isn't a valid gzip file:\nthe compressed image is cut short."},
      {"bomb.atr.gz", bomb,
       "This isn't a valid gzip file:\nthe image unpacks to more than 16776976 bytes."},
      {"junk.gz", GzipOf(Bytes(1000, 7)), "Sorry.\nUnknown file type (extender)."},
  };
  for (const Row& r : rows) {
    MountedImage m;
    try {
      m.Open(r.bytes, r.name);
      // Open reports a refusal by throwing; without this line a file that mounted would pass
      // unnoticed.
      ADD_FAILURE() << r.name << " mounted";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, r.text) << r.name;
      EXPECT_EQ(e.caption, "Error") << r.name;
    }
  }
}

// The device after CheckContainer alone, the file opened as a mount does.
Status CheckedFile(VolumeState& vs, ScriptedPlatform& ui, const std::string& path) {
  vs.platform = &ui;
  vs.imagePath = path;
  OpenError error = OpenError::kNone;
  vs.imageFile = ui.OpenFile(path, OpenMode::kReadOnly, &error);
  return CheckContainer(vs);
}

TEST(DcmContainer, ASplitArchiveIsReadFromItsFilesAndAMissingOneIsNamed) {
  // The first file holds sector 1 and then points to sector 9 (the bytes $09, $00); the second
  // file starts with sector 9. Their fill bytes differ, $5A and $A5, so the data shows which file
  // it came from.
  Bytes first = {0xF9, 0x01, 0x01, 0x00, 0x47};
  first.insert(first.end(), 128, 0x5A);
  first.insert(first.end(), {0x09, 0x00, 0x45});
  Bytes second = {0xF9, 0x82, 0x09, 0x00, 0x47};
  second.insert(second.end(), 128, 0xA5);
  second.insert(second.end(), {0x45, 0x00, 0x45});
  TempDir dir;
  ScriptedPlatform ui;
  WriteHostFile(dir.File("GAME.DCM"), first);
  WriteHostFile(dir.File("GAME.DC2"), second);
  VolumeState vs;
  ASSERT_TRUE(CheckedFile(vs, ui, dir.File("GAME.DCM")).ok());
  std::vector<uint8_t> got(128);
  // Sector 9 is only in GAME.DC2, so reading it proves that the second file was found and joined
  // on, though only GAME.DCM was opened.
  ASSERT_EQ(ReadSector(vs, got.data(), 9, 0, false), 128);
  EXPECT_EQ(got[0], 0xA5);

  ASSERT_EQ(::unlink(dir.File("GAME.DC2").c_str()), 0);
  // A fresh state, because the first one already holds the whole disk in memory and wouldn't look
  // for the second file again.
  VolumeState alone;
  const Status missing = CheckedFile(alone, ui, dir.File("GAME.DCM"));
  EXPECT_EQ(missing.Text(),
            "The archive goes on in \"" + dir.File("GAME.DC2") + "\", which can't be opened.");
}

TEST(DcmContainer, ChangesAreKeptUntilCommittedThenTheArchiveIsWrittenAnew) {
  const Bytes atr = Atr720();
  const Bytes archive = DcmOf(atr);
  MountedImage m;
  m.Open(archive, "disk.dcm");
  ASSERT_TRUE(m.vs.Writable());
  // A commit without any write must leave the archive byte for byte; encoding it again could
  // change the bytes even for the same disk.
  EXPECT_TRUE(CommitChanges(m.vs).ok());
  EXPECT_EQ(m.Bytes(), archive) << "nothing changed: nothing written";

  std::vector<uint8_t> sector(128, 0xC3);
  // The write goes to the decoded disk in memory, so the stored archive stays the same until the
  // commit.
  ASSERT_EQ(WriteSector(m.vs, sector.data(), 700, 0, false), 128);
  EXPECT_EQ(m.Bytes(), archive) << "never in place";
  ASSERT_TRUE(CommitChanges(m.vs).ok());
  const DcmDecoded now = DecodeDcm(m.Bytes());
  ASSERT_TRUE(now.ok) << now.error;
  EXPECT_EQ(now.disk.Sector(700)[0], 0xC3);
  // A sector that wasn't written must survive the new encoding. Sector 360 starts in the ATR at 16
  // + 384 + (360 - 4) * 128 = 45968, and byte 10 of it is compared.
  EXPECT_EQ(now.disk.Sector(360)[10], atr[16 + 384 + 356 * 128 + 10]);
  // The folder must hold the archive alone once the commit is done.
  std::vector<std::string> names;
  ASSERT_TRUE(m.ui.ListFolder(m.dir.path(), names));
  EXPECT_EQ(names, std::vector<std::string>{"disk.dcm"}) << "no staged file is left";

  // The volume goes on from the new archive: it is opened, locked, again.
  ASSERT_EQ(WriteSector(m.vs, sector.data(), 701, 0, false), 128);
  ASSERT_TRUE(CommitChanges(m.vs).ok());
  EXPECT_EQ(DecodeDcm(m.Bytes()).disk.Sector(701)[0], 0xC3);
  // A second mount has none of the first one's memory, so sector 700 can only come from the file.
  // It was stored by the first commit and must still be there after the second.
  MountedImage again;
  again.Open(m.Bytes(), "disk.dcm");
  std::vector<uint8_t> back(128);
  ASSERT_EQ(ReadSector(again.vs, back.data(), 700, 0, false), 128);
  EXPECT_EQ(back, sector);
}

// Another program writes the archive while it is open (in place, or a new
// file under its name): the commit keeps that program's archive and says so.
TEST(DcmContainer, AnArchiveAnotherProgramChangedIsNotWrittenOver) {
  const Bytes atr = Atr720();
  Bytes other = atr;
  // Flips every bit of the first byte of sector 14 (4 + 10), so the other program's archive surely
  // holds a different disk.
  other[16 + 384 + 10 * 128] ^= 0xFF;
  const Bytes theirs = DcmOf(other);
  // Both ways of replacing the file are tried. Comparing only which file it is would miss the
  // rewrite in place, where the file stays the same and its contents change.
  for (const bool newFile : {false, true}) {
    MountedImage m;
    m.Open(DcmOf(atr), "disk.dcm");
    std::vector<uint8_t> sector(128, 0xC3);
    // The write is needed: a commit with no changes stores nothing and would not meet the
    // conflict.
    ASSERT_EQ(WriteSector(m.vs, sector.data(), 700, 0, false), 128);
    if (newFile) {
      ASSERT_TRUE(m.ui.RemoveFile(m.path));
      WriteHostFile(m.path, theirs);
    } else {
      WriteHostFile(m.path, theirs);  // rewritten in place: the same file
    }
    const Status stored = CommitChanges(m.vs);
    EXPECT_FALSE(stored.ok()) << newFile;
    EXPECT_EQ(stored.message(), MessageId::kArchiveWriteFailed) << newFile;
    // Only part of the text is checked, enough to show that the message names the cause and not
    // just a failed write.
    EXPECT_NE(stored.Text().find("another program"), std::string::npos) << stored.Text();
    EXPECT_EQ(m.Bytes(), theirs) << newFile << ": their archive stays";
  }
}

}  // namespace
}  // namespace veltor::test
