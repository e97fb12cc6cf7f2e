/*
 * Runs the program on fuzz input held in memory instead of on disk. A session names the image
 * after the input's size, then hooks file opening so that this path yields a MemoryFile over the
 * input and host files opened for truncating writes go to empty ones. PrepareVolume then points
 * the volume at that session, ready for OpenImage.
 */
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>

#include "tests/support/fixture_builder.h"
#include "tests/support/temp_dir.h"

namespace veltor::fuzz {

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, int64_t length)
    : bytes_(std::move(bytes)), length_(std::max<int64_t>(length, int64_t(bytes_.size()))) {}

int64_t MemoryFile::ReadAt(int64_t offset, void* buffer, size_t n) {
  if (offset < 0) return -1;
  if (offset >= length_) return 0;
  const int64_t count = std::min<int64_t>(int64_t(n), length_ - offset);
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t held = int64_t(bytes_.size());
  // Bytes past the held data but below length_ read as zeros: with 100 held and a length of 300,
  // 128 bytes at offset 64 give 36 held and 92 zeros.
  const int64_t fromBytes = std::clamp<int64_t>(held - offset, 0, count);
  if (fromBytes > 0) std::memcpy(out, bytes_.data() + offset, size_t(fromBytes));
  std::memset(out + fromBytes, 0, size_t(count - fromBytes));
  return count;
}

int64_t MemoryFile::WriteAt(int64_t offset, const void* buffer, size_t n) {
  if (offset < 0) return -1;
  const int64_t end = offset + int64_t(n);
  if (end > int64_t(bytes_.size())) bytes_.resize(size_t(end), 0);
  std::memcpy(bytes_.data() + offset, buffer, n);
  length_ = std::max(length_, end);
  return int64_t(n);
}

int64_t ImageLength(const uint8_t* data, size_t size) {
  if (size < 16 || data[0] != 0x96 || data[1] != 0x02) return int64_t(size);
  // The header counts 16-byte paragraphs: 0x1680 gives 5760 * 16 + 16 = 92176. The clamp never
  // cuts the input short.
  const int64_t paragraphs = data[2] | (data[3] << 8) | (int64_t{data[6]} << 16);
  return std::clamp<int64_t>(16 + paragraphs * 16, int64_t(size),
                             std::max<int64_t>(kLargestImage, int64_t(size)));
}

const std::string& ScratchDir() {
  static test::TempDir dir;
  return dir.path();
}

FuzzSession::FuzzSession(const uint8_t* data, size_t size) {
  ui.lenient = true;
  // The image name follows the container the input looks like: XFD only for
  // the three sizes XFD has.
  const bool xfd = size == 92160 || size == 133120 || size == 183936;
  imagePath = ScratchDir() + (xfd ? "/image.xfd" : "/image.atr");
  if (!ui.PathExists(imagePath)) test::WriteHostFile(imagePath, {});
  const int64_t length = xfd ? int64_t(size) : ImageLength(data, size);
  std::vector<uint8_t> bytes(data, data + size);
  // The hook captures this, so the session must stay where it was built.
  ui.wrapFile = [this, bytes = std::move(bytes), length](
                    std::unique_ptr<RawFile> file, const std::string& path,
                    OpenMode mode) mutable -> std::unique_ptr<RawFile> {
    // Each open copies the input afresh, so writes through one handle don't reach the next.
    if (path == imagePath) return std::make_unique<MemoryFile>(bytes, length);
    // What the program writes to the host is not needed.
    if (mode == OpenMode::kWriteTruncate) return std::make_unique<MemoryFile>(
        std::vector<uint8_t>{}, 0);
    return file;
  };
}

void PrepareVolume(FuzzSession& s) {
  VolumeState& vs = s.vs();
  vs.platform = &s.ui;
  vs.imagePath = s.imagePath;
  DetectImageKind(vs, s.imagePath);
  ResetVolumeState(vs);
}

}  // namespace veltor::fuzz
