// Every operation on images with garbage in the VTOC, the directory and the
// links, or cut short: each ends (no hang, no crash under the sanitizers)
// with a message, a fatal error or a result code.
#include <gtest/gtest.h>

#include <random>

#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// Builds the undamaged starting image: six files of 0, 200, 800, 1800, 3200 and 5000 bytes, so
// both an empty file and long chains are there, plus a subdirectory where the layout has no upper
// VTOC.
std::vector<uint8_t> SoundImage(const FixtureShape& geometry) {
  MountedDisk d;
  d.Open(geometry);
  for (int i = 0; i < 6; ++i) {
    ImportHostFile(d.disk, d.HostFile("f" + std::to_string(i), Ramp(200 * i * i, i)));
  }
  if (!d.vs().layout.UpperVtoc()) {
    d.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
    MakeDirectory(d.disk);
  }
  return d.Bytes();
}

// Changes the image in place. The generator comes in by reference, so successive calls go on with
// its sequence and damage different places.
void Scribble(std::vector<uint8_t>& image, int header, int sectorSize, bool fullSizeBootSectors,
              std::mt19937& rng) {
  // Gives null for a byte past the end of the image, and the caller then skips that hit.
  auto sectorByte = [&](int sector, int byte) -> uint8_t* {
    const int64_t offset =
        LocateSector(header, sectorSize, fullSizeBootSectors, sector).offset + byte;
    return offset < static_cast<int64_t>(image.size()) ? &image[static_cast<size_t>(offset)]
                                                       : nullptr;
  };
  std::uniform_int_distribution<int> any(0, 255);
  const int damage = std::uniform_int_distribution<int>(1, 40)(rng);
  for (int i = 0; i < damage; ++i) {
    int sector = 0, byte = 0;
    // The default case takes draws 2 and 3, so about half of the hits land on links.
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0:  // VTOC
        sector = 360;
        byte = std::uniform_int_distribution<int>(0, 20)(rng);
        break;
      case 1:  // directory entries
        sector = std::uniform_int_distribution<int>(361, 368)(rng);
        byte = std::uniform_int_distribution<int>(0, 127)(rng);
        break;
      default:  // links of the first data sectors
        sector = std::uniform_int_distribution<int>(4, 60)(rng);
        // The link is in the last three bytes: 125 to 127 of a 128-byte sector, 253 to 255 of a
        // 256-byte one.
        byte = sectorSize - std::uniform_int_distribution<int>(1, 3)(rng);
        break;
    }
    if (uint8_t* p = sectorByte(sector, byte)) *p = static_cast<uint8_t>(any(rng));
  }
  // About one image in eight is also cut, to a length from 0 to its full size.
  if (std::uniform_int_distribution<int>(0, 7)(rng) == 0) {
    image.resize(std::uniform_int_distribution<size_t>(0, image.size())(rng));
  }
}

// Runs one operation; a fatal end of the program is one of the allowed ends.
template <typename F>
void Survive(F&& operation) {
  // A caught exception skips the rest of the operation; an exception of another type still fails
  // the test.
  try {
    operation();
  } catch (const FatalErrorException&) {
  } catch (const ExitException&) {
  }
}

TEST(DamagedImages, EveryOperationEnds) {
  FixtureShape fullBoot = StandardFixtures()[4];
  fullBoot.name = "720x256-full-boot";
  fullBoot.fullSizeBootSectors = true;
  const FixtureShape geometries[] = {StandardFixtures()[0], StandardFixtures()[1],
                                    StandardFixtures()[4], fullBoot};
  // One fixed seed runs through all geometries and rounds, so an added or removed draw changes all
  // the damage after it.
  std::mt19937 rng(20261222);
  for (const FixtureShape& geometry : geometries) {
    const std::vector<uint8_t> sound = SoundImage(geometry);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> image = sound;
      Scribble(image, 16, geometry.sectorSize, geometry.fullSizeBootSectors, rng);
      MountedDisk d;
      d.ui.lenient = true;
      bool mounted = false;
      // The flag is set only after Open returns; an image that is refused ends its round here.
      Survive([&] {
        d.Open(image);
        mounted = true;
      });
      if (!mounted) continue;
      d.disk.solidDelete = round % 2 == 1;
      const std::string out = d.dir.File("out");
      const std::string host = d.HostFile("host.bin", Ramp(900));
      Survive([&] {
        ListDirectory(d.disk);
        // A chain that visits no sector twice can't hold more than this. With 720 sectors of 128
        // bytes it is 720 * 125 = 90000 bytes; a larger export would mean a loop was followed.
        const int limit = d.vs().maxSector * (d.vs().sectorSize - 3);
        for (int k = 0; k < kDirSlots; ++k) {
          EXPECT_LE(ExportFile(d.disk, out, k).bytes, limit) << geometry.name << " round " << round;
        }
        // A copy, because ListDirectory inside the loop refills the listing being walked.
        std::vector<ListedEntry> rows = d.disk.listing.entries;
        for (const ListedEntry& row : rows) {
          if (ReadDirEntry(d.vs(), row.slot).flags == kFlagSubdir) {
            // The inner wrapper confines a fatal end to one subdirectory, so the rows after it are
            // still tried.
            Survive([&] {
              EnterDirectory(d.disk, row.slot);
              ListDirectory(d.disk);
              LeaveDirectory(d.disk);
            });
          }
        }
        for (const ListedEntry& row : rows) RenameEntry(d.disk, row.slot, "NEW", "N");
        for (const ListedEntry& row : rows) DeleteEntry(d.disk, row.slot);
        // Import and MakeDirectory come after the deletes, so they take sectors from a damaged
        // VTOC that the deletes have changed too.
        ImportHostFile(d.disk, host);
        d.ui.makeDirAnswers.push_back({DialogResult::kOk, "D", ""});
        MakeDirectory(d.disk);
        ListDirectory(d.disk);
      });
    }
  }
}

}  // namespace
}  // namespace veltor::test
