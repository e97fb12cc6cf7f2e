// SpartaDOS ATR images for the runs with genuine BW-DOS, made and read
// through the SpartaDOS unit itself (the command-line tool doesn't open them
// yet):
//   veltor_sparta_image new IMAGE SECTORS SECTORSIZE
//   veltor_sparta_image put IMAGE [DIR/]NAME[.EXT] HOSTFILE
//   veltor_sparta_image mkdir IMAGE NAME
//   veltor_sparta_image get IMAGE [DIR/]NAME[.EXT] HOSTFILE
//   veltor_sparta_image ls IMAGE [DIR]     NAME.EXT LENGTH, a line per entry in use
//   veltor_sparta_image check IMAGE        the problems; last line "N free sectors"
// Exit status 0 done (check: clean), 1 failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fs/sparta/sparta_format.h"
#include "fs/sparta/sparta_writer.h"
#include "image/sector_io.h"

namespace {

using namespace veltor::sparta;
using Bytes = std::vector<uint8_t>;

// The image in memory: a 16-byte ATR header, then the sectors.
struct Image {
  Bytes bytes;
  int sectorSize = 128;
  int sectors = 0;

  // Sector numbers count from 1. `Load` and `new` both size the file on the rule that sectors 1 to
  // 3 take 128 bytes each, whatever `sectorSize` is.
  size_t Offset(int n) const {
    return static_cast<size_t>(veltor::LocateSector(16, sectorSize, false, n).offset);
  }
  // The function keeps a pointer to this `Image`, so the image must stay in place for as long as a
  // `Volume` or `Writer` uses it. The first three sectors move 128 bytes even on a 256-byte disk.
  // The sector must lie within the image.
  ReadSectorFn Reader() {
    return [this](int n, uint8_t* b) {
      std::memcpy(b, &bytes[Offset(n)], n <= 3 ? 128 : sectorSize);
      return true;
    };
  }
  // Changes only the bytes in memory; nothing reaches the disk until `WriteFile` runs.
  WriteSectorFn Writer() {
    return [this](int n, const uint8_t* b) {
      std::memcpy(&bytes[Offset(n)], b, n <= 3 ? 128 : sectorSize);
      return true;
    };
  }
};

// A file that can't be opened reads as no bytes, which `Load` turns into an image with no sectors.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Cuts as well as pads: with 8, "CHESS" gains three blanks and "LONGFILENAME" becomes "LONGFILE".
// Entry names are compared in this padded form.
std::string Padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// Gives back the exit status 1, so that a caller can report and leave in one return.
int Fail(const std::string& why) {
  std::fprintf(stderr, "veltor_sparta_image: %s\n", why.c_str());
  return 1;
}

Image Load(const std::string& path) {
  Image image;
  image.bytes = ReadFile(path);
  // Too short for the header and the three 128-byte sectors: `sectors` stays 0, which `main`
  // reports as "no image".
  if (image.bytes.size() < 16 + 384) return image;
  image.sectorSize = image.bytes[4] | (image.bytes[5] << 8);
  // For example, 183952 bytes with 256-byte sectors: (183952 - 400) / 256 = 717, and the first
  // three make 720.
  image.sectors = 3 + static_cast<int>((image.bytes.size() - 16 - 384) / image.sectorSize);
  return image;
}

// "DIR/NAME.EXT" as the directory's name and the 8 + 3 name.
struct Path {
  std::string dir, name, ext;
};
// Splits at the first slash and then at the first dot after it: "GAMES/CHESS.BAS" gives "GAMES",
// "CHESS   " and "BAS". `dir` stays unpadded, since `DirectoryMap` tests it for empty and pads it
// itself.
Path Split(const std::string& text) {
  Path p;
  std::string rest = text;
  if (const size_t slash = rest.find('/'); slash != std::string::npos) {
    p.dir = rest.substr(0, slash);
    rest = rest.substr(slash + 1);
  }
  const size_t dot = rest.find('.');
  p.name = Padded(rest.substr(0, dot), 8);
  p.ext = Padded(dot == std::string::npos ? "" : rest.substr(dot + 1), 3);
  return p;
}

// Looks only in the root, so directories can be named one level deep. An empty name means the
// root; -1 means that the root can't be read or holds no such directory in use. The extension
// isn't compared.
int DirectoryMap(const Volume& v, const std::string& dir) {
  if (dir.empty()) return v.Header().rootMap;
  Directory root;
  if (v.ReadDirectory(v.Header().rootMap, &root)) return -1;
  for (const Entry& e : root.entries) {
    if (e.InUse() && e.IsDirectory() && e.name == Padded(dir, 8)) return e.firstMap;
  }
  return -1;
}

// Fixed rather than taken from the clock, so that stamps don't differ between runs.
const Stamp kStamp{24, 12, 26, 12, 0, 0};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1], path = argv[2];
  if (command == "new" && argc == 5) {
    Image image;
    image.sectors = std::atoi(argv[3]);
    image.sectorSize = std::atoi(argv[4]);
    // The reverse of the sum in `Load`: 720 sectors of 256 bytes give 384 + 717 * 256 = 183936,
    // without the 16-byte header.
    const int64_t data = 384 + int64_t{image.sectors - 3} * image.sectorSize;
    image.bytes.assign(static_cast<size_t>(16 + data), 0);
    veltor::PutAtrHeader(image.bytes.data(), data, image.sectorSize);
    FormatOptions options;
    options.sectors = image.sectors;
    options.sectorSize = image.sectorSize;
    options.volumeName = "VELTOR";
    options.random = 0x5A;
    options.stamp = kStamp;
    // The host file is written only after formatting succeeds, so a failure leaves an older image
    // at `path` untouched.
    if (auto failure = FormatVolume(options, image.Writer())) return Fail(failure->text);
    return WriteFile(path, image.bytes) ? 0 : Fail("can't write " + path);
  }
  Image image = Load(path);
  // Stays empty when there are no sectors, since the header is then never parsed; the message
  // falls back to "no image".
  std::string why;
  const auto header =
      image.sectors ? ParseVolumeHeader(&image.bytes[16], image.sectorSize, image.sectors, &why)
                    : std::nullopt;
  if (!header) return Fail(path + ": " + (why.empty() ? "no image" : why));
  // `volume` and `writer` work on the same `image.bytes`, which is also what `save` writes out.
  const Volume volume(*header, image.Reader());
  Writer writer(volume, image.Writer());
  // Takes the outcome of a change already made in memory. On failure the host file keeps its old
  // contents, so a half-done change is never stored.
  const auto save = [&](const std::optional<WriteFailure>& failure) {
    if (failure) return Fail(failure->text);
    return WriteFile(path, image.bytes) ? 0 : Fail("can't write " + path);
  };
  if (command == "put" && argc == 5) {
    const Path p = Split(argv[3]);
    return save(writer.CreateFile(DirectoryMap(volume, p.dir), p.name, p.ext, ReadFile(argv[4]), kStamp));
  }
  if (command == "mkdir" && argc == 4) {
    // The new directory always goes into the root, with a blank extension.
    return save(writer.MakeDirectory(volume.Header().rootMap, Padded(argv[3], 8), "   ", kStamp));
  }
  if (command == "get" && argc == 5) {
    const Path p = Split(argv[3]);
    Directory dir;
    if (volume.ReadDirectory(DirectoryMap(volume, p.dir), &dir)) return Fail("no directory " + p.dir);
    for (const Entry& e : dir.entries) {
      // Both sides are padded to 8 + 3, so plain equality is enough; case counts.
      if (!e.InUse() || e.name != p.name || e.ext != p.ext) continue;
      Bytes bytes;
      if (auto error = volume.ReadFile(e, &bytes)) return Fail(error->text);
      return WriteFile(argv[4], bytes) ? 0 : Fail("can't write " + std::string(argv[4]));
    }
    return Fail(std::string(argv[3]) + " not found");
  }
  if (command == "ls" && argc <= 4) {
    Directory dir;
    if (volume.ReadDirectory(DirectoryMap(volume, argc == 4 ? argv[3] : ""), &dir)) {
      return Fail("no such directory");
    }
    for (const Entry& e : dir.entries) {
      // Names print with their padding, as in "CHESS   .BAS 1234".
      if (e.InUse()) std::printf("%s.%s %u\n", e.name.c_str(), e.ext.c_str(), e.length);
    }
    return 0;
  }
  if (command == "check" && argc == 3) {
    const CheckReport report = CheckVolume(volume);
    for (const std::string& p : report.problems) std::printf("%s\n", p.c_str());
    std::printf("%d free sectors\n", report.freeBits);
    return report.problems.empty() ? 0 : 1;
  }
  return 2;
}
