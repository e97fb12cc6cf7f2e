// Writes the sample image that `./dev run` opens: a formatted volume made by
// the fixture builder, filled through the DOS operations with a few files of
// several types and a subdirectory.
// Usage: make-sample OUTPUT [GEOMETRY] [--empty]
// An OUTPUT ending in .atx gets the same disk as a protected-disk image.
// GEOMETRY sdx512: a SpartaDOS X volume of 1200 512-byte sectors instead,
// README.TXT at its root and GAMES/PAC.COM, built by the SpartaDOS fixture
// (nothing writes such volumes).
#include <cstdio>
#include <string>
#include <vector>

#include "fs/dos2/disk.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/sparta_image.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace veltor;
using namespace veltor::test;

std::vector<uint8_t> Text(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (char c : text) bytes.push_back(c == '\n' ? 0x9B : static_cast<uint8_t>(c));  // ATASCII EOL
  return bytes;
}

std::vector<uint8_t> Ramp(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// A binary load file: n bytes at $2000, then the run address $2000.
std::vector<uint8_t> Executable(size_t n) {
  const size_t end = 0x2000 + n - 1;
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0x00, 0x20, static_cast<uint8_t>(end & 0xFF),
                                static_cast<uint8_t>(end >> 8)};
  const auto body = Ramp(n, 0xA9);
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.insert(bytes.end(), {0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20});
  return bytes;
}

bool Fill(Disk& disk, ScriptedPlatform& ui, const TempDir& tmp) {
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const std::vector<File> root = {
      {"README.TXT", Text("VELTOR sample disk\n\nA few files of several types and a subdirectory.\n")},
      {"HELLO.BAS", Text("10 PRINT \"HELLO, ATARI\"\n20 GOTO 10\n")},
      {"GAME.XEX", Executable(3000)},
      {"CHARSET.FNT", Ramp(1024, 0x3C)},
      {"PICTURE.MIC", Ramp(7680, 0x11)},
      {"TUNE.SAP", Ramp(2500, 0x5A)},
      {"NOTES.DOC", Text("Export me, change me, import me again.\n")},
  };
  auto import = [&](const File& f) {
    const std::string path = tmp.File(f.name);
    WriteHostFile(path, f.bytes);
    return ImportHostFile(disk, path) == Result::kDone;
  };
  for (const File& f : root) {
    if (!import(f)) return false;
  }
  ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  MakeDirectory(disk);
  for (const ListedEntry& row : disk.listing.entries) {
    if (row.name != "GAMES") continue;
    EnterDirectory(disk, row.slot);
    return import({"ARCADE.XEX", Executable(5000)}) && import({"SCORES.TXT", Text("AAA 100\n")});
  }
  return false;
}

std::vector<uint8_t> SpartaDosX512() {
  sparta::test::TestVolume volume(1200, 512);
  volume.AddFile(volume.Root(), "README", "TXT", Text("A SpartaDOS X volume of 512-byte sectors.\n"));
  const int games = volume.AddDirectory(volume.Root(), "GAMES");
  volume.AddFile(games, "PAC", "COM", Executable(3000));
  return SpartaAtr(volume, 1200, 512);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make-sample OUTPUT [GEOMETRY] [--empty]\n");
    return 2;
  }
  std::string geometry = "720x128";
  bool empty = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--empty") {
      empty = true;
    } else {
      geometry = a;
    }
  }
  const std::string output = argv[1];
  const bool atx = output.size() > 4 && output.compare(output.size() - 4, 4, ".atx") == 0;
  TempDir staging;
  // The disk is made as an ATR first; an ATX records it afterwards.
  const std::string made = atx ? staging.File("sample.atr") : output;
  const auto finish = [&] {
    if (atx) WriteHostFile(output, AtxOf(ReadHostFile(made)));
    return 0;
  };
  if (geometry == "sdx512") {
    WriteHostFile(made, SpartaDosX512());
    return finish();
  }
  for (const auto& list : {StandardFixtures(), XfdFixtures(), FullBootFixtures()}) {
    for (const FixtureShape& shape : list) {
      if (shape.name != geometry) continue;
      WriteHostFile(made, BuildFormattedImage(shape));
      if (empty) return finish();
      ScriptedPlatform ui;
      TempDir tmp;
      Disk disk;
      disk.vs.platform = &ui;
      disk.vs.imagePath = made;
      DetectImageKind(disk.vs, disk.vs.imagePath);
      ResetVolumeState(disk.vs);
      try {
        EndRunIfFailed(ui, OpenImage(disk.vs));
        ListDirectory(disk);
        if (Fill(disk, ui, tmp)) {
          CloseImage(disk.vs);
          return finish();
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "make-sample: %s\n", e.what());
      }
      std::fprintf(stderr, "make-sample: could not fill the sample image\n");
      return 1;
    }
  }
  std::fprintf(stderr, "make-sample: unknown geometry %s\n", geometry.c_str());
  return 2;
}
