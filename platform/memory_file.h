// A RawFile held in memory: bytes prepared in full before an operation
// reads them (converted text, a file being inspected).
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace veltor {

class MemoryFile : public RawFile {
 public:
  MemoryFile() = default;
  explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    if (static_cast<uint64_t>(offset) >= bytes_.size()) return 0;
    const size_t count = std::min(n, bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes_.data() + offset, count);
    return static_cast<int64_t>(count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    if (offset < 0) return -1;
    const size_t end = static_cast<size_t>(offset) + n;
    if (end > bytes_.size()) bytes_.resize(end);
    if (n) std::memcpy(bytes_.data() + offset, buffer, n);
    return static_cast<int64_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace veltor
