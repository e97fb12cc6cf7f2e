// Buffered access to host files through the platform seam: data moves in
// large blocks, not one sector at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/platform.h"

namespace veltor {

inline constexpr size_t kHostBlockSize = 64 * 1024;
// What an export hands the host in one write: a file of up to this size in
// one call. The buffer grows to it from kHostBlockSize, so a small file
// costs no more memory than that.
inline constexpr size_t kHostWriteBlockSize = 1024 * 1024;

// Appends bytes to a host file.
class HostWriter {
 public:
  // The buffer is the thread's spare while no other writer holds it: file
  // after file (an extract), no fresh pages to fault in.
  explicit HostWriter(std::unique_ptr<RawFile> file);
  ~HostWriter();
  HostWriter(const HostWriter&) = delete;
  HostWriter& operator=(const HostWriter&) = delete;
  // False once a write has failed.
  bool Append(const uint8_t* data, size_t n);
  bool Flush();

 private:
  std::unique_ptr<RawFile> file_;
  std::vector<uint8_t> buffer_;
  int64_t offset_ = 0;
  bool failed_ = false;
};

// Host reads start at kHostBlockSize and double up to this: a small file
// costs one small read, a large one few calls, each block still in the
// cache when its bytes are copied on.
inline constexpr size_t kHostReadBlock = 256 * 1024;

// Reads a host file from the start, never more than `limit` bytes.
class HostReader {
 public:
  HostReader(RawFile& file, int64_t limit) : file_(file), left_(limit) {}
  // Copies up to `n` bytes; fewer only at the end of the data (the limit,
  // the end of the file, or a read error). A request of a whole block or
  // more is read straight into `out`.
  size_t Read(uint8_t* out, size_t n);
  // True when no byte is left, looking ahead in the file if needed.
  bool AtEnd();
  // A read of the file failed: the data seen is not the whole file.
  bool failed() const { return failed_; }

 private:
  // Reads up to `want` bytes (at most what is left) into `out`; 0 at the
  // end of the data.
  size_t ReadFile(uint8_t* out, size_t want);
  bool Fill();

  RawFile& file_;
  int64_t left_;  // bytes not yet read from the file
  int64_t offset_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;  // not zeroed: only what was read is used
  size_t capacity_ = 0;
  size_t block_ = kHostBlockSize;  // the next read's size
  size_t pos_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace veltor
