/*
 * Builds small Atari load files in memory, parses them and compares the segments, vectors, problem
 * and report text with values worked out by hand. Helpers join a header, well-formed segments and
 * raw byte lists, so a test can place a broken piece at an exact offset. Two tables cover the
 * vector rules and the ways a file can be broken, and a final loop cuts one valid file at every
 * length. The tests share only constant bytes and helpers without state, so their order does not
 * matter.
 */
#include "fs/dos2/binary_load.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <numeric>

namespace veltor {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = BinaryLoadProblemKind;

// The same two bytes as kMarker: only the position tells them apart. The header opens the file,
// while a marker stands before a segment and counts in that segment's offset.
const Bytes kHeader = {0xFF, 0xFF};
const Bytes kMarker = {0xFF, 0xFF};

// A segment header for [start, start + data.size() - 1] followed by data.
Bytes Segment(uint16_t start, const Bytes& data) {
  // The end address is inclusive, hence the - 1: 1024 bytes at $2000 end at $23FF. Data must not
  // be empty, or the end would fall below the start; tests that want such a header write its bytes
  // by hand.
  const uint16_t end = static_cast<uint16_t>(start + data.size() - 1);
  // Sized once and filled: growing a 4-byte vector by insert trips a false
  // array-bounds warning of g++ 12 at -O2.
  Bytes out(4 + data.size());
  // Both addresses go in low byte first, so $2000 becomes 00 20; the cast keeps just the low eight
  // bits.
  out[0] = static_cast<uint8_t>(start);
  out[1] = static_cast<uint8_t>(start >> 8);
  out[2] = static_cast<uint8_t>(end);
  out[3] = static_cast<uint8_t>(end >> 8);
  std::copy(data.begin(), data.end(), out.begin() + 4);
  return out;
}

// Joins the parts in order and adds nothing between them, so a bare list such as {0x00, 0x40,
// 0x00} can stand for an unfinished segment header.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string InitList(const BinaryLoadInfo& info) {
  std::string text;
  for (const LoadAddress& a : info.initAddresses) {
    text += (text.empty() ? "" : " ") + FormatLoadAddress(a);
  }
  return text;
}

// The example of the report's documentation: code, an init call, a run address.
Bytes ExampleFile() {
  Bytes code(1024);
  // The running value is a uint8_t and wraps from 255 to 0, so the 1024 bytes hold 0 to 255 four
  // times over.
  std::iota(code.begin(), code.end(), uint8_t{0});
  return Cat({kHeader, Segment(0x2000, code), Segment(0x02E2, {0x00, 0x20}),
              Segment(0x02E0, {0x00, 0x20})});
}

TEST(BinaryLoad, ParsesSegmentsOffsetsAndVectors) {
  const BinaryLoadInfo info = ParseBinaryLoad(ExampleFile());
  EXPECT_TRUE(info.isBinaryLoad);
  EXPECT_FALSE(info.problem.has_value());
  // Has to stop the test on a wrong count, as the loop below indexes three segments.
  ASSERT_EQ(info.segments.size(), 3u);
  const LoadAddress init2000{.low = 0x00, .high = 0x20};
  // Offsets add up from the 2-byte header and 4 bytes per segment header: the first data is at 2 +
  // 4 = 6, the second at 6 + 1024 + 4 = 1034, the third at 1034 + 2 + 4 = 1040. Only the INITAD
  // segment has init set; RUNAD shows up in info.run instead.
  const BinarySegment kWant[] = {
      {.start = 0x2000, .end = 0x23FF, .length = 1024, .dataOffset = 6, .init = {}},
      {.start = 0x02E2, .end = 0x02E3, .length = 2, .dataOffset = 1034, .init = init2000},
      {.start = 0x02E0, .end = 0x02E1, .length = 2, .dataOffset = 1040, .init = {}},
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(info.segments[i], kWant[i]) << "segment " << i + 1;
  EXPECT_EQ(info.run.Value(), std::optional<uint16_t>(0x2000));
  ASSERT_EQ(info.initAddresses.size(), 1u);
  EXPECT_EQ(info.initAddresses[0], init2000);
}

TEST(BinaryLoad, ReportShowsTableAndAddresses) {
  EXPECT_EQ(BinaryLoadReport(ParseBinaryLoad(ExampleFile())),
            "binary load file, 3 segments\n"
            "  start  end    length\n"
            "  $2000  $23FF    1024\n"
            "  $02E2  $02E3       2  init $2000\n"
            "  $02E0  $02E1       2\n"
            "run address $2000\n"
            "init address $2000\n");
  // Two init calls bring out the plural line and its load order. The bytes CD 4E read low byte
  // first give $4ECD, and with RUNAD never written the run line has no address.
  const Bytes twoInits = Cat({kHeader, Segment(0xA000, {0xAB}), Segment(0x02E2, {0x00, 0x30}),
                              Segment(0x02E2, {0xCD, 0x4E})});
  EXPECT_EQ(BinaryLoadReport(ParseBinaryLoad(twoInits)),
            "binary load file, 3 segments\n"
            "  start  end    length\n"
            "  $A000  $A000       1\n"
            "  $02E2  $02E3       2  init $3000\n"
            "  $02E2  $02E3       2  init $4ECD\n"
            "no run address\n"
            "init addresses $3000, $4ECD\n");
  EXPECT_EQ(BinaryLoadReport(ParseBinaryLoad(Cat({kHeader, Segment(0x02E1, {0x60})}))),
            "binary load file, 1 segment\n"
            "  start  end    length\n"
            "  $02E1  $02E1       1\n"
            "run address $60??\n"
            "no init address\n");
  EXPECT_EQ(BinaryLoadReport(ParseBinaryLoad({0x00, 0x20, 0x00, 0x20, 0x60})),
            "not a binary load file (it does not begin with $FF $FF)\n");
}

TEST(BinaryLoad, TracksRunAndInitVectors) {
  const struct {
    const char* what;
    Bytes file;
    const char* run;    // FormatLoadAddress, "" when not set
    const char* inits;  // in order, space-separated
  } kCases[] = {
      {"no vectors", Cat({kHeader, Segment(0x2000, {1, 2, 3})}), "", ""},
      {"all four bytes in one segment",
       Cat({kHeader, Segment(0x02E0, {0x00, 0x30, 0x00, 0x40})}), "$3000", "$4000"},
      {"a large segment covering the vectors",
       [] {
         // The page loads at $0200, so index 0xE0 lands on $02E0. The bytes 34 12 78 56 then give
         // run $1234 and init $5678.
         Bytes page(0x200, 0xEA);
         page[0xE0] = 0x34; page[0xE1] = 0x12; page[0xE2] = 0x78; page[0xE3] = 0x56;
         return Cat({kHeader, Segment(0x0200, page)});
       }(),
       "$1234", "$5678"},
      {"RUNAD low byte only", Cat({kHeader, Segment(0x02E0, {0x00})}), "$??00", ""},
      {"RUNAD high byte later keeps the earlier low byte",
       Cat({kHeader, Segment(0x02E0, {0x10, 0x50}), Segment(0x02E1, {0x60})}), "$6010", ""},
      {"RUNAD bytes from two segments",
       Cat({kHeader, Segment(0x02E1, {0x70}), Segment(0x02E0, {0x08})}), "$7008", ""},
      {"the last RUNAD wins",
       Cat({kHeader, Segment(0x02E0, {0x00, 0x20}), Segment(0x02E0, {0x00, 0x90})}), "$9000",
       ""},
      {"INITAD is reset before every segment",
       Cat({kHeader, Segment(0x02E2, {0x00, 0x20}), Segment(0x02E3, {0x30})}), "",
       "$2000 $30??"},
      {"a segment across RUNAD high and INITAD low",
       Cat({kHeader, Segment(0x02E0, {0x00, 0x20}), Segment(0x02E1, {0x21, 0x05})}), "$2100",
       "$??05"},
      {"a marker before a later segment",
       Cat({kHeader, Segment(0x2000, {1}), kMarker, Segment(0x02E2, {0x00, 0x20})}), "",
       "$2000"},
      {"segments just outside the vectors",
       Cat({kHeader, Segment(0x02DE, {1, 2}), Segment(0x02E4, {3})}), "", ""},
  };
  for (const auto& c : kCases) {
    const BinaryLoadInfo info = ParseBinaryLoad(c.file);
    EXPECT_FALSE(info.problem.has_value()) << c.what;
    EXPECT_EQ(info.run.IsSet() ? FormatLoadAddress(info.run) : "", c.run) << c.what;
    EXPECT_EQ(InitList(info), c.inits) << c.what;
  }
}

TEST(BinaryLoad, ReportsTheFirstProblem) {
  const Bytes ok = Segment(0x2000, {1, 2});
  // Segment 2 begins at offset 8 in these rows: 2 header bytes, then 4 + 2 for the good segment. A
  // $FF $FF straight after the file header is expected to be read as start address $FFFF, not
  // skipped.
  const struct {
    const char* what;
    Bytes file;
    bool isBinaryLoad;
    size_t segments;
    std::optional<BinaryLoadProblem> problem;
    const char* line;  // last report line; "" when no problem
  } kCases[] = {
      {"empty", {}, false, 0, std::nullopt, ""},
      {"one byte", {0xFF}, false, 0, std::nullopt, ""},
      {"wrong header", {0xFF, 0xFE, 0x00, 0x20, 0x00, 0x20, 0x00}, false, 0, std::nullopt, ""},
      {"header only", kHeader, true, 0,
       BinaryLoadProblem{.kind = Kind::kNoSegments, .offset = 2}, "the file has no segments"},
      {"end below start", Cat({kHeader, {0x00, 0x20, 0xFF, 0x1F, 0x00}}), true, 0,
       BinaryLoadProblem{.kind = Kind::kEndBelowStart, .segment = 1, .offset = 2,
                         .start = 0x2000, .end = 0x1FFF},
       "segment 1 ends below its start: $2000-$1FFF"},
      {"only one marker per segment", Cat({kHeader, kMarker, {0x00, 0x00}}), true, 0,
       BinaryLoadProblem{.kind = Kind::kEndBelowStart, .segment = 1, .offset = 2,
                         .start = 0xFFFF, .end = 0x0000},
       "segment 1 ends below its start: $FFFF-$0000"},
      {"end below start after a marker", Cat({kHeader, ok, kMarker, {0x10, 0x00, 0x0F, 0x00}}),
       true, 1,
       BinaryLoadProblem{.kind = Kind::kEndBelowStart, .segment = 2, .offset = 8,
                         .start = 0x0010, .end = 0x000F},
       "segment 2 ends below its start: $0010-$000F"},
      {"cut short", Cat({kHeader, ok, {0x00, 0x30, 0x03, 0x30, 0xAA, 0xBB}}), true, 1,
       BinaryLoadProblem{.kind = Kind::kCutShort, .segment = 2, .offset = 8, .start = 0x3000,
                         .end = 0x3003, .have = 2, .want = 4},
       "segment 2 is cut short: 2 of 4 bytes"},
      {"no data at all", Cat({kHeader, {0x00, 0x00, 0xFF, 0xFF}}), true, 0,
       BinaryLoadProblem{.kind = Kind::kCutShort, .segment = 1, .offset = 2, .start = 0x0000,
                         .end = 0xFFFF, .have = 0, .want = 65536},
       "segment 1 is cut short: 0 of 65536 bytes"},
      {"cut short vectors do not count",
       Cat({kHeader, {0xE0, 0x02, 0xE3, 0x02, 0x00, 0x20, 0x00}}), true, 0,
       BinaryLoadProblem{.kind = Kind::kCutShort, .segment = 1, .offset = 2, .start = 0x02E0,
                         .end = 0x02E3, .have = 3, .want = 4},
       "segment 1 is cut short: 3 of 4 bytes"},
      {"one byte after the header", Cat({kHeader, {0x00}}), true, 0,
       BinaryLoadProblem{.kind = Kind::kStrayBytes, .segment = 1, .offset = 2, .have = 1},
       "1 stray byte at the end, too few for a segment header"},
      {"stray bytes after a segment", Cat({kHeader, ok, {0x00, 0x40, 0x00}}), true, 1,
       BinaryLoadProblem{.kind = Kind::kStrayBytes, .segment = 2, .offset = 8, .have = 3},
       "3 stray bytes at the end, too few for a segment header"},
      {"a lone marker at the end", Cat({kHeader, ok, kMarker}), true, 1,
       BinaryLoadProblem{.kind = Kind::kStrayBytes, .segment = 2, .offset = 8, .have = 2},
       "2 stray bytes at the end, too few for a segment header"},
  };
  for (const auto& c : kCases) {
    const BinaryLoadInfo info = ParseBinaryLoad(c.file);
    EXPECT_EQ(info.isBinaryLoad, c.isBinaryLoad) << c.what;
    EXPECT_EQ(info.segments.size(), c.segments) << c.what;
    // Compares every field, so those a row leaves out must be zero in the parsed problem too, such
    // as start and end for stray bytes.
    EXPECT_EQ(info.problem, c.problem) << c.what;
    // Holds for every row: the one segment here that touches the vectors is cut short, 3 of 4
    // bytes, and must set neither.
    EXPECT_FALSE(info.run.IsSet()) << c.what;
    EXPECT_TRUE(info.initAddresses.empty()) << c.what;
    const std::string report = BinaryLoadReport(info);
    if (*c.line) {
      // The leading newline makes the whole last line match; without it "12 stray bytes" would
      // pass for "2 stray bytes".
      EXPECT_TRUE(report.ends_with(std::string("\n") + c.line + "\n")) << c.what << ":\n" << report;
    }
  }
}

TEST(BinaryLoad, WholeAddressSpaceInOneSegment) {
  // The segment starts at address 0, so an index is also the address. Its length of 65536 is one
  // more than 16 bits can hold.
  Bytes memory(65536, 0x00);
  memory[0x02E0] = 0x00; memory[0x02E1] = 0xE0;
  const BinaryLoadInfo info = ParseBinaryLoad(Cat({kHeader, {0x00, 0x00, 0xFF, 0xFF}, memory}));
  EXPECT_FALSE(info.problem.has_value());
  ASSERT_EQ(info.segments.size(), 1u);
  EXPECT_EQ(info.segments[0].length, 65536u);
  EXPECT_EQ(info.run.Value(), std::optional<uint16_t>(0xE000));
  // Zero bytes that were written count as known, so INITAD is set to $0000 and is not taken as
  // absent.
  EXPECT_EQ(InitList(info), "$0000");
}

// Every prefix of a valid file parses without reading past its end and names
// the problem that a file cut at that point has.
TEST(BinaryLoad, EveryPrefixOfAValidFileGivesASensibleProblem) {
  const Bytes file = Cat({kHeader, Segment(0x2000, Bytes(40, 0x11)), Segment(0x02E2, {0x00, 0x20}),
                          kMarker, Segment(0x02E0, {0x00, 0x20}), Segment(0x3000, {0x60})});
  struct Bounds {
    size_t offset, dataOffset, end;
  };
  // Segment offsets include the marker before them, but not the file header.
  const Bounds kSegments[] = {{2, 6, 46}, {46, 50, 52}, {52, 58, 60}, {60, 64, 65}};
  ASSERT_EQ(file.size(), 65u);
  for (size_t len = 0; len <= file.size(); ++len) {
    // A copy of exactly len bytes, so ASan sees any read past the end.
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(len));
    const BinaryLoadInfo info = ParseBinaryLoad(prefix);
    const std::string report = BinaryLoadReport(info);
    EXPECT_FALSE(report.empty()) << len;
    if (len < 2) {
      EXPECT_FALSE(info.isBinaryLoad) << len;
      continue;
    }
    ASSERT_TRUE(info.isBinaryLoad) << len;
    if (len == 2) {
      ASSERT_TRUE(info.problem.has_value()) << len;
      EXPECT_EQ(info.problem->kind, Kind::kNoSegments) << len;
      continue;
    }
    // Counts the segments that fit whole in len bytes. At len 55 two fit (46 and 52), so the third
    // is cut: 55 is below its data offset 58, which makes 55 - 52 = 3 stray bytes, marker
    // included.
    size_t complete = 0;
    while (complete < 4 && kSegments[complete].end <= len) ++complete;
    EXPECT_EQ(info.segments.size(), complete) << len;
    // A cut exactly at a segment's end leaves a valid shorter file. The full length 65 leaves here
    // too, which keeps kSegments[4] from being read below.
    if (complete > 0 && len == kSegments[complete - 1].end) {
      EXPECT_FALSE(info.problem.has_value()) << len;
      continue;
    }
    const Bounds& cut = kSegments[complete];
    ASSERT_TRUE(info.problem.has_value()) << len;
    EXPECT_EQ(info.problem->segment, static_cast<int>(complete) + 1) << len;
    EXPECT_EQ(info.problem->offset, cut.offset) << len;
    // At len equal to dataOffset the header is whole and no data follows, so the problem is
    // already kCutShort with have 0.
    if (len < cut.dataOffset) {
      EXPECT_EQ(info.problem->kind, Kind::kStrayBytes) << len;
      EXPECT_EQ(info.problem->have, len - cut.offset) << len;
    } else {
      EXPECT_EQ(info.problem->kind, Kind::kCutShort) << len;
      EXPECT_EQ(info.problem->have, len - cut.dataOffset) << len;
      EXPECT_EQ(info.problem->want, cut.end - cut.dataOffset) << len;
    }
  }
}

}  // namespace

// Readable failures for the problem tables.
void PrintTo(const BinaryLoadProblem& p, std::ostream* os) {
  *os << "{kind " << static_cast<int>(p.kind) << ", segment " << p.segment << ", offset "
      << p.offset << ", start " << p.start << ", end " << p.end << ", have " << p.have
      << ", want " << p.want << "}";
}

}  // namespace veltor
