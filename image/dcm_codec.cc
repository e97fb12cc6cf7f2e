/*
 * Turns a whole disk into a DCM archive and back. Feed steps through the passes of a file,
 * ReadPass checks a pass header and hands each packet to ReadPacket, which rebuilds one sector in
 * buffer_ and copies it to disk_. As a packet may state only what differs from the sector before
 * it, buffer_, next_ and last_ carry over from packet to packet. EncodeDcm picks the sectors to
 * store, chooses a block for each against the last stored one, splits the packets into passes by
 * size and leaves the bytes to WritePasses. TakeDisk belongs after Feed has returned kDone.
 */
#include "image/dcm_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "image/byte_fields.h"

namespace veltor {

namespace {

constexpr uint8_t kSingleFile = 0xFA;
constexpr uint8_t kMultiFile = 0xF9;
// Compared with the whole content byte, so the mark can't carry the sequential flag: $C5 goes to
// ReadPacket, which refuses it as an unknown block type.
constexpr uint8_t kEndOfPass = 0x45;
// Set on a packet when the one after it holds the next sector; without it a two-byte sector number
// follows the data.
constexpr uint8_t kSequential = 0x80;
constexpr uint8_t kLastPass = 0x80;
// DiskComm reads a pass into a buffer of this many bytes, header and end
// mark included; longer passes it can't read back.
constexpr size_t kMaxPassBytes = 0x6001;

enum BlockType : uint8_t {
  kChangeBeginning = 0x41,
  kOld128 = 0x42,
  kRuns = 0x43,
  kChangeEnd = 0x44,
  kSameAsBefore = 0x46,
  kPlain = 0x47,
};

int SectorSizeOfDensity(int density) { return density == 1 ? 256 : 128; }
int DefaultSectors(int density) { return density == 2 ? kDcmEnhancedSectors : 720; }
int MaxSectors(int density) { return density == 2 ? kDcmEnhancedSectors : kDcmMaxSectors; }


}  // namespace

bool LooksLikeDcm(std::span<const uint8_t> bytes) {
  // Four header bytes and the first byte of a packet.
  if (bytes.size() < 5) return false;
  const uint8_t info = bytes[1];
  return (bytes[0] == kSingleFile || bytes[0] == kMultiFile) && ((info >> 5) & 3) != 3 &&
         (info & 31) == 1;
}

// --- decoding ---

class DcmDecoder::Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  size_t Position() const { return pos_; }
  bool Byte(uint8_t& out) {
    if (AtEnd()) return false;
    out = bytes_[pos_++];
    return true;
  }
  // Low byte first: $10 $27 reads as 10000. On failure `out` keeps its value.
  bool Word(int& out) {
    uint8_t lo, hi;
    if (!Byte(lo) || !Byte(hi)) return false;
    out = lo | (hi << 8);
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    // pos_ never passes the end, so this subtraction can't wrap, while pos_ + n could for a huge
    // n.
    if (bytes_.size() - pos_ < n) return false;
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// Returns false so that a reader can report and leave in one statement; the state set here ends
// Feed's loop.
bool DcmDecoder::Fail(std::string why) {
  state_ = State::kFailed;
  error_ = std::move(why);
  return false;
}

DcmDecoder::State DcmDecoder::Feed(std::span<const uint8_t> file) {
  // A failed decoder keeps its first error through later calls. A finished one fails on any
  // further file, even an empty one.
  if (state_ != State::kNeedMore) {
    if (state_ == State::kDone) Fail("a file after the archive's last pass");
    return state_;
  }
  Reader in(file);
  if (in.AtEnd()) {
    Fail(passes_ == 0 ? "the archive is empty" : "a file of the archive is empty");
    return state_;
  }
  // Passes are read back to back, so split files joined into one span decode like files fed one at
  // a time.
  while (state_ == State::kNeedMore) {
    if (!ReadPass(in)) return state_;
    if (state_ == State::kDone) {
      if (!in.AtEnd()) Fail("bytes after the archive's last pass");
      return state_;
    }
    if (in.AtEnd()) {
      // A split archive goes on in its next file; a single file must hold
      // every pass.
      if (archiveType_ == kMultiFile) return state_;
      Fail("the archive ends after pass " + std::to_string(passes_) + ", which is not its last");
    }
  }
  return state_;
}

bool DcmDecoder::ReadPass(Reader& in) {
  const size_t start = in.Position();
  uint8_t type, info;
  if (!in.Byte(type) || !in.Byte(info)) return Fail("the archive ends inside a pass header");
  const int density = (info >> 5) & 3;
  // The first pass fixes type, density and sector size. Later ones must agree, since disk_ and
  // buffer_ are laid out for them by then.
  if (passes_ == 0) {
    if (type != kSingleFile && type != kMultiFile) return Fail("not a DCM archive");
    if (density == 3) return Fail("unknown density in the pass header");
    if ((info & 31) != 1) return Fail("the archive does not start with its first pass");
    archiveType_ = type;
    density_ = density;
    sectorSize_ = SectorSizeOfDensity(density);
    buffer_.assign(sectorSize_, 0);
    disk_ = FlatDisk(sectorSize_, 0);
  } else {
    if (type != archiveType_) return Fail("pass " + std::to_string(passes_ + 1) +
                                          " has another archive type");
    if (density != density_) return Fail("the density changes in pass " +
                                         std::to_string(passes_ + 1));
    // Each file of a split archive starts afresh.
    if (archiveType_ == kMultiFile) buffer_.assign(sectorSize_, 0);
  }
  ++passes_;
  // The header's number replaces the one left by the last packet of the pass before.
  if (!in.Word(next_)) return Fail("the archive ends inside a pass header");
  for (;;) {
    uint8_t content;
    if (!in.Byte(content)) return Fail("the archive ends inside pass " + std::to_string(passes_));
    if (content == kEndOfPass) break;
    if (!ReadPacket(in, content)) return false;
  }
  longestPass_ = std::max(longestPass_, in.Position() - start);
  // Set only after the end mark was read, so a last pass cut short is a failure.
  if (info & kLastPass) state_ = State::kDone;
  return true;
}

bool DcmDecoder::ReadPacket(Reader& in, uint8_t content) {
  const int size = sectorSize_;
  // The number is checked when a packet uses it, not when it is read: the closing $45 $00 that
  // WritePasses writes reads as 69, but no packet follows to use it.
  if (next_ < 1 || next_ > MaxSectors(density_)) {
    return Fail("sector number " + std::to_string(next_) + " is out of range");
  }
  // last_ isn't reset between passes, so sector numbers must rise through the whole archive, which
  // rules out duplicates too.
  if (next_ <= last_) {
    return Fail("sector " + std::to_string(next_) + " comes after sector " +
                std::to_string(last_));
  }
  const std::string where = " in sector " + std::to_string(next_);
  const auto cut = [&] { return Fail("the archive ends" + where); };
  uint8_t* buf = buffer_.data();
  switch (content & 0x7F) {
    // The offset is that of the last changed byte, and the bytes follow backwards from it: 2, $AA
    // $BB $CC puts $AA at 2, $BB at 1 and $CC at 0. The rest of the buffer stays.
    case kChangeBeginning: {
      uint8_t o;
      if (!in.Byte(o)) return cut();
      if (o >= size) return Fail("a change of the beginning past the sector" + where);
      std::array<uint8_t, 256> bytes;
      // `o` is at most 255, so o + 1 bytes fit the array.
      if (!in.Bytes(bytes.data(), o + 1u)) return cut();
      for (int i = 0; i <= o; ++i) buf[o - i] = bytes[i];
      break;
    }
    case kOld128: {
      std::array<uint8_t, 5> bytes;
      if (!in.Bytes(bytes.data(), bytes.size())) return cut();
      // Builds 128 bytes whatever the density; in a 256-byte sector the second half stays that of
      // the sector before.
      std::memset(buf, bytes[0], 124);
      std::memcpy(buf + 124, bytes.data() + 1, 4);
      break;
    }
    // Literal and fill runs take turns, literal first, each led by the offset where it ends. Empty
    // runs are allowed, so $00 $80 $3C is an empty literal and then $3C over a 128-byte sector.
    // The loop still ends, for each turn uses up input.
    case kRuns: {
      int pos = 0;
      bool literal = true;
      while (pos < size) {
        uint8_t endByte;
        if (!in.Byte(endByte)) return cut();
        int end = endByte;
        // A byte can't hold 256. Past offset 0 an end of 0 would go backwards, so it is free to
        // mean 256; in a 128-byte sector the next check refuses it.
        if (end == 0 && pos > 0) end = 256;
        if (end < pos || end > size) return Fail("a run ends outside the sector" + where);
        if (literal) {
          if (!in.Bytes(buf + pos, static_cast<size_t>(end - pos))) return cut();
        } else {
          uint8_t fill;
          if (!in.Byte(fill)) return cut();
          std::memset(buf + pos, fill, static_cast<size_t>(end - pos));
        }
        pos = end;
        literal = !literal;
      }
      break;
    }
    // The offset is that of the first changed byte, and the bytes run forwards to the sector's
    // end, so no length is stored.
    case kChangeEnd: {
      uint8_t o;
      if (!in.Byte(o)) return cut();
      if (o >= size) return Fail("a change of the end past the sector" + where);
      if (!in.Bytes(buf + o, static_cast<size_t>(size - o))) return cut();
      break;
    }
    // The buffer already holds the sector; if it was just reset, that is all zeros.
    case kSameAsBefore: break;
    case kPlain:
      if (!in.Bytes(buf, static_cast<size_t>(size))) return cut();
      break;
    default: return Fail("unknown block type " + HexByte(content & 0x7F) + where);
  }
  ++blockCounts_[content & 0x7F];
  disk_.GrowTo(next_);
  // Only what the disk keeps of this sector is copied, while the buffer keeps its full length for
  // the next packet to build on.
  std::memcpy(disk_.Sector(next_), buf, static_cast<size_t>(disk_.LengthOf(next_)));
  last_ = next_;
  if (content & kSequential) {
    next_ = last_ + 1;
  } else if (!in.Word(next_)) {
    return cut();
  }
  return true;
}

FlatDisk DcmDecoder::TakeDisk() {
  // Adds the sectors after the last stored one: a single density archive ending at sector 8 gives
  // 720. The disk is moved out, so it can be taken only once.
  disk_.GrowTo(std::max(DefaultSectors(density_), last_));
  return std::move(disk_);
}

DcmDecoded DecodeDcm(std::span<const uint8_t> file) {
  DcmDecoder decoder;
  DcmDecoded out;
  const DcmDecoder::State state = decoder.Feed(file);
  out.passes = decoder.Passes();
  if (state == DcmDecoder::State::kDone) {
    out.ok = true;
    out.disk = decoder.TakeDisk();
  } else {
    // There is no second file to feed here, so kNeedMore is an error as well.
    out.error = state == DcmDecoder::State::kNeedMore
                    ? "the archive goes on in another file after pass " +
                          std::to_string(decoder.Passes())
                    : decoder.Error();
  }
  return out;
}

// --- encoding ---

namespace {

// Literal and fill runs, as DiskComm makes them: literal bytes up to the
// next run of at least four equal bytes, then that run as far as it goes.
// An end offset of 256 is written 0, which reads as 256 anywhere but at
// offset 0: nullopt for the one sector the form can't say that way (256
// bytes without a run, which the plain block holds anyway).
std::optional<std::vector<uint8_t>> EncodeRuns(const uint8_t* s, int size) {
  const auto runLength = [&](int at) {
    int n = 1;
    while (at + n < size && s[at + n] == s[at]) ++n;
    return n;
  };
  std::vector<uint8_t> out;
  int pos = 0;
  while (pos < size) {
    // Breaking off for a fill costs three bytes (its end, its value and the next literal's end),
    // so a run of four is the shortest that gains.
    int fillStart = pos;
    while (fillStart < size && runLength(fillStart) < 4) ++fillStart;
    // One fill over a whole 256-byte sector would start at offset 0: its
    // first byte goes literal instead.
    if (fillStart == 0 && size == 256 && runLength(0) == 256) fillStart = 1;
    if (pos == 0 && fillStart == 256) return std::nullopt;
    // The end goes out even for an empty literal, as the reader expects the two kinds in turn. 128
    // bytes of $3C become $00 $80 $3C; 256 of them become $01 $3C $00 $3C.
    out.push_back(static_cast<uint8_t>(fillStart));
    out.insert(out.end(), s + pos, s + fillStart);
    pos = fillStart;
    if (pos >= size) break;
    const int fillEnd = pos + runLength(pos);
    out.push_back(static_cast<uint8_t>(fillEnd));
    out.push_back(s[pos]);
    pos = fillEnd;
  }
  return out;
}

struct Block {
  uint8_t type = kPlain;
  std::vector<uint8_t> data;
};

// The shortest block that rebuilds `s` from `prev`; DiskComm's own choice
// (runs, else plain) on a tie.
Block ChooseBlock(const uint8_t* s, const uint8_t* prev, int size, bool firstInPass) {
  std::vector<Block> candidates;
  int firstDiff = -1, lastDiff = -1;
  for (int i = 0; i < size; ++i) {
    if (s[i] != prev[i]) {
      if (firstDiff < 0) firstDiff = i;
      lastDiff = i;
    }
  }
  // Past this return, a packet that isn't the first has at least one differing byte, so both
  // offsets used below are valid.
  if (!firstInPass && firstDiff < 0) return Block{kSameAsBefore, {}};
  if (std::optional<std::vector<uint8_t>> runs = EncodeRuns(s, size)) {
    candidates.push_back({kRuns, std::move(*runs)});
  }
  // Its data is exactly the sector, so the block that wins never has more than `size` bytes.
  candidates.push_back({kPlain, std::vector<uint8_t>(s, s + size)});
  if (!firstInPass) {
    // A change in byte 0 alone takes two bytes, the offset and the new value; the end block does
    // as well when only the last byte changed.
    Block beginning{kChangeBeginning, {static_cast<uint8_t>(lastDiff)}};
    for (int i = lastDiff; i >= 0; --i) beginning.data.push_back(s[i]);
    candidates.push_back(std::move(beginning));
    Block end{kChangeEnd, {static_cast<uint8_t>(firstDiff)}};
    end.data.insert(end.data.end(), s + firstDiff, s + size);
    candidates.push_back(std::move(end));
  }
  // min_element returns the first of equals, so the order of the push_backs settles ties.
  return *std::min_element(candidates.begin(), candidates.end(),
                           [](const Block& a, const Block& b) {
                             return a.data.size() < b.data.size();
                           });
}

void PutWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Pass numbers as DiskComm counts them: 1 to 31, then 31 once more, 0, 1, ...
uint8_t PassNumber(int pass) { return static_cast<uint8_t>(pass <= 31 ? pass : (pass - 1) & 31); }

struct Packet {
  int sector;
  Block block;
};

// The archive from its passes' packets: sequential flags where the next
// packet of the pass is the next sector, explicit numbers elsewhere.
std::vector<uint8_t> WritePasses(const std::vector<std::vector<Packet>>& passes, int density) {
  std::vector<uint8_t> out;
  for (size_t p = 0; p < passes.size(); ++p) {
    // Must not be empty: front() is read for this pass's header and for the number that closes the
    // pass before.
    const std::vector<Packet>& packets = passes[p];
    const bool last = p + 1 == passes.size();
    out.push_back(kSingleFile);
    // The only pass of a double density disk gets $80 | $20 | 1 = $A1.
    out.push_back(static_cast<uint8_t>((last ? kLastPass : 0) | (density << 5) |
                                       PassNumber(static_cast<int>(p) + 1)));
    PutWord(out, packets.front().sector);
    for (size_t i = 0; i < packets.size(); ++i) {
      const bool lastInPass = i + 1 == packets.size();
      const bool sequential = !lastInPass && packets[i + 1].sector == packets[i].sector + 1;
      out.push_back(static_cast<uint8_t>(packets[i].block.type | (sequential ? kSequential : 0)));
      out.insert(out.end(), packets[i].block.data.begin(), packets[i].block.data.end());
      if (!sequential) {
        // A pass's last packet is never sequential, so a number has to follow it: the next pass's
        // first sector, or in the last pass $45 $00, which with the end mark makes $45 $00 $45.
        const int next = !lastInPass ? packets[i + 1].sector
                         : last      ? kEndOfPass
                                     : passes[p + 1].front().sector;
        PutWord(out, next);
      }
    }
    out.push_back(kEndOfPass);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeDcm(const FlatDisk& disk, std::string* error) {
  const int size = disk.SectorSize(), sectors = disk.Sectors();
  if (size != 128 && size != 256) {
    *error = "a DCM archive holds sectors of 128 or 256 bytes only";
    return {};
  }
  // A 128-byte disk is enhanced at exactly 1040 sectors; one of 1041 goes out as single density,
  // whose limit is 9999.
  const int density = size == 256 ? 1 : sectors == kDcmEnhancedSectors ? 2 : 0;
  if (sectors < DefaultSectors(density) || sectors > kDcmMaxSectors) {
    *error = "a DCM archive holds disks of 720 to 9999 sectors only";
    return {};
  }
  // Sectors left out read back as zeros; the last one is kept all the same,
  // for the archive has no other record of the disk's size.
  std::vector<int> stored;
  std::vector<uint8_t> zero(static_cast<size_t>(size), 0);
  for (int s = 1; s <= sectors; ++s) {
    const uint8_t* bytes = disk.Sector(s);
    const bool empty = std::all_of(bytes, bytes + disk.LengthOf(s), [](uint8_t b) { return !b; });
    if (!empty || (s == sectors && sectors > DefaultSectors(density))) stored.push_back(s);
  }
  if (stored.empty()) stored.push_back(1);  // a pass needs one packet

  std::vector<std::vector<Packet>> passes(1);
  std::vector<uint8_t> prev(static_cast<size_t>(size), 0), current(static_cast<size_t>(size));
  // Leaves out the number after the latest packet and the end mark: the number is added once the
  // next packet shows it is needed, and the check below reserves room for both.
  size_t passBytes = 4;  // type, pass info, first sector
  for (size_t i = 0; i < stored.size(); ++i) {
    const int s = stored[i];
    // A sector shorter than the buffer must not keep the tail of the one before.
    std::fill(current.begin(), current.end(), 0);
    std::memcpy(current.data(), disk.Sector(s), static_cast<size_t>(disk.LengthOf(s)));
    Block block = ChooseBlock(current.data(), prev.data(), size, passes.back().empty());
    const bool afterPrevious = !passes.back().empty() && passes.back().back().sector + 1 == s;
    // The packet before this one takes an explicit number unless this one follows it.
    const size_t numberBefore = passes.back().empty() || afterPrevious ? 0 : 2;
    // As the pass's last packet: its number and the end mark follow.
    if (passBytes + numberBefore + 1 + block.data.size() + 2 + 1 > kMaxPassBytes) {
      // A pass's first packet may not refer back, so its block is chosen anew; at most a plain
      // sector, it fits an empty pass. The pass left behind has room for its closing number,
      // reserved when its last packet went in.
      passes.emplace_back();
      passBytes = 4;
      block = ChooseBlock(current.data(), prev.data(), size, true);
    } else {
      passBytes += numberBefore;
    }
    passBytes += 1 + block.data.size();
    passes.back().push_back({s, std::move(block)});
    // Sectors left out don't count, as the decoder's buffer holds the last stored sector too.
    prev = current;
  }
  return WritePasses(passes, density);
}

}  // namespace veltor
