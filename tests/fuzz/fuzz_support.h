// What the fuzz targets share: an image held in memory behind the platform
// seam, a lenient scripted platform, and a scratch folder for host files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fs/dos2/disk.h"
#include "tests/support/scripted_platform.h"

namespace veltor::fuzz {

// A broken invariant is a finding: abort, so libFuzzer keeps the input.
inline void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// A RawFile over bytes in memory. Its length may exceed the bytes held: the
// rest reads as zeros until written, so a short input can stand for a large
// image.
class MemoryFile : public RawFile {
 public:
  MemoryFile(std::vector<uint8_t> bytes, int64_t length);
  int64_t Size() override { return length_; }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override;

 private:
  std::vector<uint8_t> bytes_;
  int64_t length_;
};

// The largest image the program reads in full: 65535 sectors of 256 bytes.
inline constexpr int64_t kLargestImage = 16 + 384 + int64_t{65535 - 3} * 256;

// An ATR input is padded with zeros up to the image size its header states
// (bytes 2-3 and 6, in 16-byte paragraphs; the program itself never reads
// them), at most kLargestImage. Any other input keeps its own length.
int64_t ImageLength(const uint8_t* data, size_t size);

// The scratch folder, made once per process.
const std::string& ScratchDir();

// One run of the program on an input image: the scripted platform answers
// every box with its first button, the image file is the input in memory,
// and the files written to the host are thrown away unread.
struct FuzzSession {
  FuzzSession(const uint8_t* data, size_t size);
  test::ScriptedPlatform ui;
  Disk disk;
  std::string imagePath;
  VolumeState& vs() { return disk.vs; }
};

// Prepares the volume as start-up does (kind, defaults) without opening it.
void PrepareVolume(FuzzSession& s);

}  // namespace veltor::fuzz
