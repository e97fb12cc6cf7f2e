// Writes the seed corpora of the fuzz targets into tests/fuzz/corpus/.
//   veltor_fuzz_seeds CORPUS_DIR
// Seeds are volumes made by the fixture builder and filled through the DOS
// operations (files, a deleted one, a subdirectory with a file). ATR seeds are cut after
// their last non-zero byte: the image target pads an ATR input with zeros up
// to the size its header states, so the cut seeds still stand for the whole
// image while staying small.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/dos2/delete.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "image/dcm_codec.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/sparta_image.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace veltor::test;

std::vector<uint8_t> CutTrailingZeros(std::vector<uint8_t> bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

// The volume with a few files on it, one of them deleted, and (where the
// volume has subdirectories) a subdirectory holding a file.
std::vector<uint8_t> FilledImage(const FixtureShape& shape) {
  TempDir tmp;
  const std::string path = tmp.File("disk.atr");
  WriteHostFile(path, BuildFormattedImage(shape));
  ScriptedPlatform ui;
  ui.lenient = true;
  veltor::Disk disk;
  disk.vs.platform = &ui;
  disk.vs.imagePath = path;
  veltor::DetectImageKind(disk.vs, path);
  veltor::ResetVolumeState(disk.vs);
  veltor::EndRunIfFailed(ui, veltor::OpenImage(disk.vs));
  auto put = [&](const std::string& name, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + name[0]);
    WriteHostFile(tmp.File(name), bytes);
    veltor::ImportHostFile(disk, tmp.File(name));
  };
  put("README.TXT", 100);
  put("GONE.DAT", 300);
  put("GAME.XEX", 700);
  put("EMPTY.BIN", 0);
  veltor::ListDirectory(disk);
  veltor::DeleteEntry(disk, disk.listing.entries[1].slot);
  if (disk.vs.layout.Subdirectories()) {
    ui.makeDirAnswers.push_back({veltor::DialogResult::kOk, "GAMES", ""});
    veltor::MakeDirectory(disk);
    for (const veltor::ListedEntry& row : disk.listing.entries) {
      if (row.name != "GAMES") continue;
      veltor::EnterDirectory(disk, row.slot);
      put("ARCADE.XEX", 400);
      break;
    }
  }
  veltor::CloseImage(disk.vs);
  return ReadHostFile(path);
}

void ImageSeeds(const std::string& dir) {
  for (const FixtureShape& shape : StandardFixtures()) {
    WriteHostFile(dir + "/" + shape.name + ".atr", CutTrailingZeros(FilledImage(shape)));
  }
}

// The filled volumes as DiskComm archives, one of each density.
void DcmSeeds(const std::string& dir) {
  for (const FixtureShape& shape : StandardFixtures()) {
    if (shape.sectors > 1040) continue;  // seeds stay small
    const std::vector<uint8_t> atr = FilledImage(shape);
    veltor::FlatDisk disk(shape.sectorSize, shape.sectors);
    for (int s = 1; s <= shape.sectors; ++s) {
      const int64_t at = FixtureSectorOffset(16, shape.sectorSize, false, s);
      std::copy_n(atr.begin() + at, disk.LengthOf(s), disk.Sector(s));
    }
    std::string error;
    const std::vector<uint8_t> archive = veltor::EncodeDcm(disk, &error);
    if (!archive.empty()) WriteHostFile(dir + "/" + shape.name + ".dcm", archive);
  }
}

// A small SpartaDOS X volume of full-length 512-byte sectors, whole (the
// SpartaDOS target takes the volume's size from the input's): a file and a
// subdirectory holding one. The 128-byte kind comes from the BW-DOS disk.
void SpartaSeeds(const std::string& dir) {
  veltor::sparta::test::TestVolume volume(40, 512);
  volume.AddFile(volume.Root(), "README", "TXT", std::vector<uint8_t>(700, 'r'));
  const int games = volume.AddDirectory(volume.Root(), "GAMES");
  volume.AddFile(games, "PAC", "COM", std::vector<uint8_t>(1500, 'p'));
  WriteHostFile(dir + "/sdx-40x512.atr", SpartaAtr(volume, 40, 512));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veltor_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  std::filesystem::create_directories(root + "/fuzz_image");
  ImageSeeds(root + "/fuzz_image");
  std::filesystem::create_directories(root + "/fuzz_dcm");
  DcmSeeds(root + "/fuzz_dcm");
  std::filesystem::create_directories(root + "/fuzz_sparta");
  SpartaSeeds(root + "/fuzz_sparta");
  return 0;
}
