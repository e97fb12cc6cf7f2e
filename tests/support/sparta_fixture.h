// SpartaDOS volumes for tests, built in memory apart from the code under
// test, so that the two can't share a mistake.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fs/sparta/sparta_volume.h"

namespace veltor::sparta::test {

using Bytes = std::vector<uint8_t>;

// A SpartaDOS volume in memory, laid out as BW-DOS lays out its disks:
// bitmap from sector 4, the root's map and first data sector after it,
// files taking a map, then their data sectors, in ascending order.
class TestVolume {
 public:
  TestVolume(int sectors, int sectorSize) : n_(sectors), size_(sectorSize) {
    sectors_.assign(static_cast<size_t>(sectors) + 1, Bytes(static_cast<size_t>(sectorSize)));
    bitmapSectors_ = (sectors + 1 + 8 * sectorSize - 1) / (8 * sectorSize);
    for (int s = 0; s <= sectors; ++s) SetFree(s, s > 3 + bitmapSectors_);
    next_ = 4 + bitmapSectors_;
    Bytes& s1 = sectors_[1];
    s1[7] = 0x80;
    // SpartaDOS X marks its 512-byte volumes $01, and only it writes them.
    s1[31] = sectorSize == 128 ? 0x80 : sectorSize == 256 ? 0x00 : 0x01;
    s1[32] = sectorSize == 512 ? 0x21 : 0x20;
    Put16(s1, 11, sectors);
    s1[15] = static_cast<uint8_t>(bitmapSectors_);
    Put16(s1, 16, 4);
    std::memcpy(s1.data() + 22, "TESTDISK", 8);
    s1[38] = 7, s1[39] = 0x5A;
    root_ = MakeDirectory(0, "MAIN");
    Put16(s1, 9, root_);
  }

  int Root() const { return root_; }
  int PerMap() const { return (size_ - 4) / 2; }

  // A file or a directory's bytes through new map sectors; returns the first map.
  int WriteChain(const Bytes& bytes, int extraSectors = 0) {
    const int dataSectors = static_cast<int>((bytes.size() + size_ - 1) / size_) + extraSectors;
    const int maps = std::max(1, (dataSectors + PerMap() - 1) / PerMap());
    int first = 0, previous = 0;
    for (int m = 0, d = 0; m < maps; ++m) {
      const int map = Take();
      if (!first) first = map;
      if (previous) Put16(sectors_[previous], 0, map);
      Put16(sectors_[map], 2, previous);
      for (int i = 0; i < PerMap() && d < dataSectors; ++i, ++d) {
        const int s = Take();
        Put16(sectors_[map], 4 + 2 * i, s);
        const size_t at = static_cast<size_t>(d) * size_;
        if (at < bytes.size()) {
          std::memcpy(sectors_[s].data(), bytes.data() + at, std::min<size_t>(size_, bytes.size() - at));
        }
      }
      previous = map;
    }
    return first;
  }

  // An entry of `status` in the directory whose first map is `dir`.
  void AddEntry(int dir, uint8_t status, int map, uint32_t length, const std::string& name,
                const std::string& ext) {
    Bytes entry(kEntryBytes);
    entry[0] = status;
    Put16(entry, 1, map);
    entry[3] = length & 0xFF, entry[4] = (length >> 8) & 0xFF, entry[5] = length >> 16;
    SetName(entry, name, ext);
    entry[17] = 28, entry[18] = 11, entry[19] = 95, entry[20] = 22, entry[21] = 14, entry[22] = 6;
    Bytes& contents = directories_.at(dir);
    contents.insert(contents.end(), entry.begin(), entry.end());
    RewriteDirectory(dir);
  }

  int AddFile(int dir, const std::string& name, const std::string& ext, const Bytes& bytes) {
    const int map = WriteChain(bytes);
    AddEntry(dir, kInUse, map, static_cast<uint32_t>(bytes.size()), name, ext);
    return map;
  }

  int AddDirectory(int parent, const std::string& name) {
    const int map = MakeDirectory(parent, name);
    AddEntry(parent, kInUse | kSubdirectory, map, 0, name, "");
    return map;
  }

  void SetFree(int s, bool free) {
    const int bits = 8 * size_;
    Bytes& b = sectors_[4 + s / bits];
    const int bit = s % bits;
    if (free) b[bit / 8] |= 0x80 >> (bit % 8);
    else b[bit / 8] &= ~(0x80 >> (bit % 8));
  }
  // The counter from the bitmap, as BW-DOS keeps it.
  void Settle() {
    int free = 0;
    for (int s = 0; s <= n_; ++s) {
      const int bits = 8 * size_;
      if ((sectors_[4 + s / bits][(s % bits) / 8] >> (7 - s % 8)) & 1) ++free;
    }
    Put16(sectors_[1], 13, free);
  }

  Bytes& Sector(int s) { return sectors_[s]; }
  const std::vector<Bytes>& Sectors() const { return sectors_; }

  // Writes into the volume; the `failAt`-th write (from 1) and every one
  // after it fail and change nothing, as when the process dies there.
  std::function<bool(int, const uint8_t*)> WriteFn(int failAt = 0) {
    return [this, failAt](int n, const uint8_t* b) {
      ++writes_;
      if (failAt && writes_ >= failAt) return false;
      std::memcpy(sectors_[n].data(), b, n <= 3 ? 128 : size_);
      return true;
    };
  }
  // Writes `count` sectors from `first` on in one call, counted as one
  // write; the failing call stores its first half, as a write cut short.
  std::function<bool(int, int, const uint8_t*)> WriteRunFn(int failAt = 0) {
    return [this, failAt](int first, int count, const uint8_t* b) {
      ++writes_;
      const bool fails = failAt && writes_ >= failAt;
      const int stored = !fails ? count : writes_ == failAt ? count / 2 : 0;
      for (int k = 0; k < stored; ++k) {
        std::memcpy(sectors_[first + k].data(), b + static_cast<size_t>(k) * size_, size_);
      }
      return !fails;
    };
  }
  int Writes() const { return writes_; }
  void ResetWrites() { writes_ = 0; }

  // The volume as an ATR image: the 16-byte header, sectors 1-3 of 128
  // bytes, then the others at the volume's size.
  Bytes AtrImage() {
    Settle();
    Bytes image(16);
    for (int s = 1; s <= n_; ++s) {
      const Bytes& sector = sectors_[s];
      image.insert(image.end(), sector.begin(), sector.begin() + (s <= 3 ? 128 : size_));
    }
    const size_t paragraphs = (image.size() - 16) / 16;
    image[0] = 0x96, image[1] = 0x02;
    image[2] = paragraphs & 0xFF, image[3] = (paragraphs >> 8) & 0xFF;
    image[4] = size_ & 0xFF, image[5] = size_ >> 8;
    image[6] = static_cast<uint8_t>(paragraphs >> 16);
    return image;
  }

  Volume Open() {
    Settle();
    std::string why;
    auto header = ParseVolumeHeader(sectors_[1].data(), size_, n_, &why);
    EXPECT_TRUE(header) << why;
    return Volume(*header, [this](int n, uint8_t* buffer) {
      std::memcpy(buffer, sectors_[n].data(), n <= 3 ? 128 : size_);
      return true;
    });
  }

  static void Put16(Bytes& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  int Take() {
    while (next_ <= n_ && !IsFree(next_)) ++next_;
    SetFree(next_, false);
    return next_++;
  }
  bool IsFree(int s) {
    const int bits = 8 * size_;
    return (sectors_[4 + s / bits][(s % bits) / 8] >> (7 - s % 8)) & 1;
  }
  static void SetName(Bytes& entry, const std::string& name, const std::string& ext) {
    std::memset(entry.data() + 6, ' ', 11);
    std::memcpy(entry.data() + 6, name.data(), std::min<size_t>(8, name.size()));
    std::memcpy(entry.data() + 14, ext.data(), std::min<size_t>(3, ext.size()));
  }
  int MakeDirectory(int parentMap, const std::string& name) {
    Bytes header(kEntryBytes);
    header[0] = 0x28;
    Put16(header, 1, parentMap);
    SetName(header, name, "");
    const int map = WriteChain(Bytes(size_, 0), 0);
    directories_[map] = header;
    RewriteDirectory(map);
    return map;
  }
  // The directory's bytes (header length updated) over its chain, growing it.
  void RewriteDirectory(int map) {
    Bytes& contents = directories_.at(map);
    const uint32_t length = static_cast<uint32_t>(contents.size());
    contents[3] = length & 0xFF, contents[4] = (length >> 8) & 0xFF, contents[5] = length >> 16;
    int m = map, slot = 0;
    for (size_t at = 0; at < contents.size(); at += size_, ++slot) {
      if (slot == PerMap()) {
        slot = 0;
        m = sectors_[m][0] | (sectors_[m][1] << 8);
      }
      int d = sectors_[m][4 + 2 * slot] | (sectors_[m][5 + 2 * slot] << 8);
      if (!d) {
        d = Take();
        Put16(sectors_[m], 4 + 2 * slot, d);
      }
      std::fill(sectors_[d].begin(), sectors_[d].end(), 0);
      std::memcpy(sectors_[d].data(), contents.data() + at, std::min<size_t>(size_, contents.size() - at));
    }
  }

  int n_, size_, bitmapSectors_ = 0, next_ = 0, root_ = 0, writes_ = 0;
  std::vector<Bytes> sectors_;
  std::map<int, Bytes> directories_;
};

}  // namespace veltor::sparta::test
