// Atari binary load files: walk the segments of an untrusted byte vector,
// track what they write to RUNAD and INITAD, and describe the result.
#include "fs/dos2/binary_load.h"

#include <cstdio>

#include "fs/dos2/plural.h"

namespace veltor {

namespace {

constexpr uint8_t kMarkerByte = 0xFF;  // $FF $FF: file header and segment marker
constexpr size_t kMarkerSize = 2;
constexpr size_t kHeaderSize = 4;      // start address, end address
constexpr uint16_t kMarkerWord = 0xFFFF;

// Low byte first. The caller must make sure that offset + 1 is within the vector.
uint16_t Load16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Stores the bytes of [start, end] (data at bytes[dataOffset]) that fall on
// the vector at `vector` and `vector + 1`.
void TakeVectorBytes(const std::vector<uint8_t>& bytes, size_t dataOffset, uint16_t start,
                     uint16_t end, uint16_t vector, LoadAddress* address) {
  // Each byte is taken on its own, as a segment may cover just one of the two. The byte it misses
  // keeps its earlier value, so two segments can set one address together.
  if (vector >= start && vector <= end) address->low = bytes[dataOffset + (vector - start)];
  const uint16_t high = static_cast<uint16_t>(vector + 1);
  if (high >= start && high <= end) address->high = bytes[dataOffset + (high - start)];
}

// The mask limits the text to '$' and four digits, which fits the buffer.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value & 0xFFFFu);
  return text;
}

std::string Hex2(const std::optional<uint8_t>& value) {
  if (!value) return "??";
  char text[4];
  std::snprintf(text, sizeof text, "%02X", *value);
  return text;
}

std::string ProblemLine(const BinaryLoadProblem& p) {
  switch (p.kind) {
    case BinaryLoadProblemKind::kNoSegments:
      return "the file has no segments";
    case BinaryLoadProblemKind::kEndBelowStart:
      return "segment " + std::to_string(p.segment) + " ends below its start: " +
             Hex4(p.start) + "-" + Hex4(p.end);
    case BinaryLoadProblemKind::kCutShort:
      return "segment " + std::to_string(p.segment) + " is cut short: " +
             std::to_string(p.have) + " of " + Plural(p.want, "byte", "bytes");
    case BinaryLoadProblemKind::kStrayBytes:
      return Plural(p.have, "stray byte", "stray bytes") +
             " at the end, too few for a segment header";
  }
  return "unknown problem";
}

}  // namespace

// Needs both bytes: low $00 and high $20 give $2000, while one byte alone gives no value.
std::optional<uint16_t> LoadAddress::Value() const {
  if (!low || !high) return std::nullopt;
  return static_cast<uint16_t>(*low | (*high << 8));
}

// Collects segments until the data ends or the first problem stops the walk. Segments read before
// the problem stay in the result, so a damaged file can still be described up to there.
BinaryLoadInfo ParseBinaryLoad(const std::vector<uint8_t>& bytes) {
  BinaryLoadInfo info;
  const size_t size = bytes.size();
  // Bytes that don't begin with the marker give an empty result without a problem, since
  // isBinaryLoad already says it.
  if (size < kMarkerSize || bytes[0] != kMarkerByte || bytes[1] != kMarkerByte) return info;
  info.isBinaryLoad = true;

  size_t pos = kMarkerSize;
  // The file header stands for the first segment's marker; it is not part of
  // the segment, so a problem there starts after it.
  bool marked = true;
  size_t segmentOffset = pos;  // where the segment begins, with its marker if any
  // The loop ends because each pass returns, skips a marker, or consumes a header and at least one
  // data byte. A marker can't be skipped twice in a row, as `marked` is then set.
  while (true) {
    const int number = static_cast<int>(info.segments.size()) + 1;
    // Ending exactly behind a segment is the normal end. A file of just $FF $FF gets here on the
    // first pass and is reported as having no segments.
    if (pos == size) {
      if (marked && info.segments.empty()) {
        info.problem = BinaryLoadProblem{.kind = BinaryLoadProblemKind::kNoSegments,
                                         .offset = segmentOffset};
      } else if (marked) {
        // A marker with nothing after it.
        info.problem = BinaryLoadProblem{.kind = BinaryLoadProblemKind::kStrayBytes,
                                         .segment = number,
                                         .offset = segmentOffset,
                                         .have = size - segmentOffset};
      }
      return info;
    }
    // pos never exceeds size, so the subtraction can't wrap. The count of stray bytes starts at
    // segmentOffset and includes a marker: $FF $FF and three more bytes after a segment count as
    // 5.
    if (size - pos < kHeaderSize) {
      info.problem = BinaryLoadProblem{.kind = BinaryLoadProblemKind::kStrayBytes,
                                       .segment = number,
                                       .offset = segmentOffset,
                                       .have = size - segmentOffset};
      return info;
    }
    const uint16_t start = Load16(bytes, pos);
    // The marker between segments is optional. Directly after a marker, $FFFF is taken as a start
    // address instead, so a repeated marker followed by $2000 is reported as a segment $FFFF-$2000
    // that ends below its start.
    if (start == kMarkerWord && !marked) {
      pos += kMarkerSize;
      marked = true;
      continue;
    }
    const uint16_t end = Load16(bytes, pos + 2);
    if (end < start) {
      info.problem = BinaryLoadProblem{.kind = BinaryLoadProblemKind::kEndBelowStart,
                                       .segment = number,
                                       .offset = segmentOffset,
                                       .start = start,
                                       .end = end};
      return info;
    }
    BinarySegment segment;
    segment.start = start;
    segment.end = end;
    // The end address is inclusive, so $2000-$2000 is one byte. $0000-$FFFF is 65536 bytes, which
    // would not fit in 16 bits.
    segment.length = static_cast<uint32_t>(end - start) + 1;
    segment.dataOffset = pos + kHeaderSize;
    // Checked before any data is read, so the vector bytes below lie within the file. A segment
    // $2000-$200F with 10 bytes left has 10 of 16 wanted; it is neither added nor allowed to
    // change the run address.
    if (size - segment.dataOffset < segment.length) {
      info.problem = BinaryLoadProblem{.kind = BinaryLoadProblemKind::kCutShort,
                                       .segment = number,
                                       .offset = segmentOffset,
                                       .start = start,
                                       .end = end,
                                       .have = size - segment.dataOffset,
                                       .want = segment.length};
      return info;
    }
    // RUNAD bytes persist across segments; INITAD starts unknown in each one.
    TakeVectorBytes(bytes, segment.dataOffset, start, end, kRunAddressVector, &info.run);
    TakeVectorBytes(bytes, segment.dataOffset, start, end, kInitAddressVector, &segment.init);
    // Kept in file order and with repeats, since each segment can bring its own init address.
    if (segment.init.IsSet()) info.initAddresses.push_back(segment.init);
    info.segments.push_back(segment);
    // Can't pass the end of the data, because the length was checked above.
    pos = segment.dataOffset + segment.length;
    segmentOffset = pos;
    marked = false;
  }
}

std::string FormatLoadAddress(const LoadAddress& address) {
  return "$" + Hex2(address.high) + Hex2(address.low);
}

// Builds the text in a fixed order: segment table, run address, init addresses, then the problem
// if there is one. Every line ends with a newline, the last one too.
std::string BinaryLoadReport(const BinaryLoadInfo& info) {
  if (!info.isBinaryLoad) return "not a binary load file (it does not begin with $FF $FF)\n";
  const size_t n = info.segments.size();
  std::string text = "binary load file, " + Plural(n, "segment", "segments") + "\n";
  if (n > 0) {
    text += "  start  end    length\n";
    for (const BinarySegment& s : info.segments) {
      char line[64];
      // The strings from Hex4 live until the end of this statement, so their c_str() pointers are
      // valid during the call.
      std::snprintf(line, sizeof line, "  %s  %s  %6u", Hex4(s.start).c_str(), Hex4(s.end).c_str(),
                    static_cast<unsigned>(s.length));
      text += line;
      // An init address stands beside the segment that set it and again in the summary below the
      // table.
      if (s.init.IsSet()) text += "  init " + FormatLoadAddress(s.init);
      text += "\n";
    }
  }
  text += info.run.IsSet() ? "run address " + FormatLoadAddress(info.run) + "\n"
                           : std::string("no run address\n");
  if (info.initAddresses.empty()) {
    text += "no init address\n";
  } else {
    text += info.initAddresses.size() == 1 ? "init address " : "init addresses ";
    for (size_t i = 0; i < info.initAddresses.size(); ++i) {
      if (i > 0) text += ", ";
      text += FormatLoadAddress(info.initAddresses[i]);
    }
    text += "\n";
  }
  // Comes last, after the segments that were read before it.
  if (info.problem) text += ProblemLine(*info.problem) + "\n";
  return text;
}

}  // namespace veltor
