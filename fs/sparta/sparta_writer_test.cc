/*
 * Runs the writer on volumes held by a test fixture and judges each result by reading the disk
 * back. A test opens a Volume on the fixture, hands the Writer the fixture's write functions, runs
 * operations, then looks at entries, file bytes and CheckVolume's report, or compares the sectors
 * with an earlier copy. The writer's calls return an optional failure, so ASSERT_FALSE around one
 * means that it succeeded. Later tests damage sectors by hand or make the source or a chosen write
 * fail, to pin down what may be left on the disk.
 */
#include "fs/sparta/sparta_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sparta_fixture.h"

namespace veltor::sparta {
namespace {

using Bytes = std::vector<uint8_t>;
using test::TestVolume;

// The day comes first and the second last: the first test reads back 24 and 5.
const Stamp kStamp{24, 12, 26, 18, 30, 5};

// 13 is odd, so the bytes run through all 256 values before they repeat, and two of the small
// seeds used here give different bytes at every offset. A file that got another's sectors shows
// up.
Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// The entry of that name in the directory, if in use.
std::optional<Entry> Lookup(const Volume& v, int dirMap, const std::string& name) {
  Directory dir;
  // A directory that can't be read gives the same answer as a missing entry.
  if (v.ReadDirectory(dirMap, &dir)) return std::nullopt;
  for (const Entry& e : dir.entries) {
    // Name and extension are joined with their padding, so callers pass all eleven characters, as
    // in "BIG     DAT".
    if (e.InUse() && e.name + e.ext == name) return e;
  }
  return std::nullopt;
}

Bytes Contents(const Volume& v, int dirMap, const std::string& name) {
  const auto e = Lookup(v, dirMap, name);
  Bytes got;
  // The order matters: without an entry, `*e` is never evaluated. The failure is recorded but
  // doesn't stop the test, and the caller then compares whatever was read.
  if (!e || v.ReadFile(*e, &got)) ADD_FAILURE() << name << " can't be read";
  return got;
}

void ExpectClean(const Volume& v, const std::string& what) {
  const CheckReport report = CheckVolume(v);
  // front() is evaluated only when the expectation fails, and then the list isn't empty.
  EXPECT_TRUE(report.problems.empty()) << what << ": " << report.problems.front();
}

TEST(SpartaWriter, WritesFilesAndDirectoriesThatReadBackAndCheckClean) {
  for (int size : {128, 256}) {
    TestVolume t(720, size);
    const Volume v = t.Open();
    Writer w(v, t.WriteFn());
    const int freeBefore = v.Header().freeSectors;
    // At 128 bytes a sector, 10000 bytes take 79 sectors, more than the 62 one map lists, so the
    // chain needs a second map. `one` fills its sector exactly, with no partial sector at the end.
    const Bytes big = Pattern(10000, 1), one = Pattern(static_cast<size_t>(size), 2);
    ASSERT_FALSE(w.CreateFile(v.Header().rootMap, "BIG     ", "DAT", big, kStamp));
    ASSERT_FALSE(w.CreateFile(v.Header().rootMap, "EMPTY   ", "   ", {}, kStamp));
    ASSERT_FALSE(w.MakeDirectory(v.Header().rootMap, "SUB     ", "   ", kStamp));
    // A directory is addressed by the first map of its entry, as the root is by rootMap.
    const int sub = Lookup(v, v.Header().rootMap, "SUB        ")->firstMap;
    ASSERT_FALSE(w.CreateFile(sub, "ONE     ", "SEC", one, kStamp));
    EXPECT_EQ(Contents(v, v.Header().rootMap, "BIG     DAT"), big);
    EXPECT_TRUE(Contents(v, v.Header().rootMap, "EMPTY      ").empty());
    EXPECT_EQ(Contents(v, sub, "ONE     SEC"), one);
    // A copy, whose slot is still good for the delete below: deleting other entries doesn't move
    // this one.
    const Entry bigEntry = *Lookup(v, v.Header().rootMap, "BIG     DAT");
    EXPECT_EQ(bigEntry.day, 24);
    EXPECT_EQ(bigEntry.second, 5);
    EXPECT_EQ(bigEntry.status, kInUse);
    Directory subDir;
    ASSERT_FALSE(v.ReadDirectory(sub, &subDir));
    EXPECT_EQ(subDir.parentMap, v.Header().rootMap);
    EXPECT_EQ(subDir.header.name, "SUB     ");
    ExpectClean(v, std::to_string(size));

    // Delete takes everything back: the counter returns to where it was.
    ASSERT_FALSE(w.Delete(sub, Lookup(v, sub, "ONE     SEC")->slot));
    // Only after the file inside is gone: a directory that still holds an entry is refused with
    // kNotEmpty.
    ASSERT_FALSE(w.Delete(v.Header().rootMap, Lookup(v, v.Header().rootMap, "SUB        ")->slot));
    ASSERT_FALSE(w.Delete(v.Header().rootMap, bigEntry.slot));
    ASSERT_FALSE(w.Delete(v.Header().rootMap, Lookup(v, v.Header().rootMap, "EMPTY      ")->slot));
    ExpectClean(v, std::to_string(size) + " after the deletes");
    // The counter read from the header at the start is compared with the bits counted now, so both
    // ways of counting have to agree.
    EXPECT_EQ(CheckVolume(v).freeBits, freeBefore);
    // Four operations took sectors, four gave them back.
    EXPECT_EQ(t.Sector(1)[38], 7 + 8) << "the sequence number counts every change of sector 1";
  }
}

TEST(SpartaWriter, DirectoriesGrowAndReuseDeletedSlots) {
  TestVolume t(720, 128);
  const Volume v = t.Open();
  Writer w(v, t.WriteFn());
  const int root = v.Header().rootMap;
  // 350 entries: more than one map of directory sectors (62 x 128 / 23 = 345).
  for (int i = 0; i < 350; ++i) {
    char name[9];
    // One letter and seven digits fill the eight characters, and the ninth byte takes the
    // terminating zero.
    std::snprintf(name, sizeof name, "F%07d", i);
    ASSERT_FALSE(w.CreateFile(root, name, "   ", {}, kStamp)) << i;
  }
  Directory dir;
  ASSERT_FALSE(v.ReadDirectory(root, &dir));
  EXPECT_EQ(dir.entries.size(), 350u);
  // The directory's own header takes one entry's room too: 351 x 23 = 8073 bytes, past the 62 x
  // 128 = 7936 that one map reaches.
  EXPECT_EQ(dir.header.length, 23u * 351);
  ExpectClean(v, "350 entries");
  // Slots count from 1 here, after the header, so slot 5 is entries[4] below.
  ASSERT_FALSE(w.Delete(root, 5));
  ASSERT_FALSE(w.CreateFile(root, "NEW     ", "   ", {1}, kStamp));
  ASSERT_FALSE(v.ReadDirectory(root, &dir));
  EXPECT_EQ(dir.entries.size(), 350u) << "the deleted slot is taken again";
  EXPECT_EQ(dir.entries[4].name, "NEW     ");
  ExpectClean(v, "reused slot");
}

TEST(SpartaWriter, RefusalsChangeNothing) {
  TestVolume t(720, 128);
  const Volume v = t.Open();
  Writer w(v, t.WriteFn());
  const int root = v.Header().rootMap;
  ASSERT_FALSE(w.CreateFile(root, "A       ", "DAT", Pattern(300, 1), kStamp));
  ASSERT_FALSE(w.MakeDirectory(root, "D       ", "   ", kStamp));
  const int d = Lookup(v, root, "D          ")->firstMap;
  ASSERT_FALSE(w.CreateFile(d, "IN      ", "   ", {1, 2}, kStamp));
  ASSERT_FALSE(w.SetProtected(root, Lookup(v, root, "A       DAT")->slot, true));
  EXPECT_EQ(Lookup(v, root, "A       DAT")->status, kInUse | kProtected);
  // One copy serves all the cases: as none may change the disk, each starts from the same state.
  const auto before = t.Sectors();
  struct Case {
    const char* name;
    std::function<std::optional<WriteFailure>()> run;
    WriteError error;
  };
  // The slots are looked up when a case runs, not when the table is built. The first case asks for
  // 720 data sectors, as many as the whole volume has, before a single map is counted.
  const Case cases[] = {
      {"too big", [&] { return w.CreateFile(root, "HUGE    ", "   ", Bytes(720 * 128), kStamp); },
       WriteError::kDiskFull},
      {"name taken", [&] { return w.CreateFile(root, "A       ", "DAT", {}, kStamp); },
       WriteError::kNameTaken},
      {"rename onto", [&] { return w.Rename(root, Lookup(v, root, "D          ")->slot, "A       ", "DAT"); },
       WriteError::kNameTaken},
      {"not empty", [&] { return w.Delete(root, Lookup(v, root, "D          ")->slot); },
       WriteError::kNotEmpty},
      {"protected delete", [&] { return w.Delete(root, Lookup(v, root, "A       DAT")->slot); },
       WriteError::kProtected},
      {"protected replace",
       [&] { return w.ReplaceFile(root, Lookup(v, root, "A       DAT")->slot, {1}, kStamp); },
       WriteError::kProtected},
      {"no such slot", [&] { return w.Delete(root, 40); }, WriteError::kNotFound},
  };
  for (const Case& c : cases) {
    const auto failure = c.run();
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->error, c.error) << c.name << ": " << failure->text;
    EXPECT_TRUE(t.Sectors() == before) << c.name << " changed the disk";
  }
}

TEST(SpartaWriter, NeverTakesOrFreesSectorsAnotherChainReaches) {
  TestVolume t(720, 128);
  const int root = t.Root();
  const int a = t.AddFile(root, "A", "DAT", Pattern(300, 1));
  const int b = t.AddFile(root, "B", "DAT", Pattern(300, 2));
  // A's last data sector is also B's first: a cross-link. And B's second
  // data sector is marked free, a damaged bitmap.
  const int shared = t.Sector(b)[4] | (t.Sector(b)[5] << 8);
  // A map lists its data sectors as pairs of bytes, low byte first, from byte 4 on. A's 300 bytes
  // take three sectors, listed at 4, 6 and 8, so this replaces the third.
  TestVolume::Put16(t.Sector(a), 8, shared);
  const int bSecond = t.Sector(b)[6] | (t.Sector(b)[7] << 8);
  t.SetFree(bSecond, true);
  const Volume v = t.Open();
  Writer w(v, t.WriteFn());
  const Bytes bBefore = Contents(v, root, "B       DAT");
  // Going by the bitmap alone, the writer could hand out bSecond here. It has to notice that B's
  // chain reaches it.
  ASSERT_FALSE(w.CreateFile(root, "NEW     ", "   ", Pattern(128 * 3, 3), kStamp));
  EXPECT_EQ(Contents(v, root, "B       DAT"), bBefore) << "the free-marked sector of B stayed B's";
  ASSERT_FALSE(w.Delete(root, Lookup(v, root, "A       DAT")->slot));
  std::vector<bool> free;
  // True means success here, unlike the calls that return a failure. The result is indexed by
  // sector number, true for free.
  ASSERT_TRUE(v.ReadBitmap(&free));
  EXPECT_FALSE(free[shared]) << "the sector A shared with B is not freed";
  EXPECT_EQ(Contents(v, root, "B       DAT"), bBefore);
}

TEST(SpartaWriter, ReplaceWritesTheNewFileBeforeGivingUpTheOld) {
  TestVolume t(720, 128);
  const Volume v = t.Open();
  Writer w(v, t.WriteFn());
  const int root = v.Header().rootMap;
  ASSERT_FALSE(w.CreateFile(root, "R       ", "DAT", Pattern(1000, 1), kStamp));
  // Taken with the first version on the disk. Each version needs a single map, so the maps cancel
  // out and only the data sectors make the difference below.
  const int freeBefore = CheckVolume(v).freeBits;
  const int slot = Lookup(v, root, "R       DAT")->slot;
  ASSERT_FALSE(w.ReplaceFile(root, slot, Pattern(3000, 9), kStamp));
  EXPECT_EQ(Contents(v, root, "R       DAT"), Pattern(3000, 9));
  EXPECT_EQ(Lookup(v, root, "R       DAT")->slot, slot);
  EXPECT_EQ(CheckVolume(v).freeBits, freeBefore - (24 - 8)) << "3000 bytes take 24 sectors, 1000 took 8";
  ExpectClean(v, "after the replace");
  // Both can't be on the disk at once: refused, nothing changed.
  const auto before = t.Sectors();
  // 680 data sectors need 11 maps, 691 in all. With the 25 of the old file that makes 716 of 720,
  // and the four left can't hold the volume's own sectors.
  const auto failure = w.ReplaceFile(root, slot, Bytes(680 * 128, 1), kStamp);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error, WriteError::kDiskFull);
  EXPECT_TRUE(t.Sectors() == before);
}

// The new file's bytes read as the chain goes out: a host file that ends
// early (it shrank meanwhile) ends there, mid-map or on a map's or a
// window's edge, and gives back the sectors it no longer needs; one that
// can't be read gives back all it took. The volume checks clean each time.
TEST(SpartaWriter, ASourceThatEndsEarlyOrFailsLeavesACleanVolume) {
  const int perMap = 62, size = 128;
  // 32 x 62 x 128 = 253952 bytes.
  const size_t window = 32 * perMap * size;  // the data of one composed window
  struct Case {
    const char* label;
    size_t declared;
    size_t readable;  // bytes the source gives before it ends or fails
    bool fails;       // fails there instead of ending
  };
  const Case cases[] = {
      {"ends mid-map", 5000, 3000, false},
      {"ends on a map's edge", 3 * perMap * size, perMap * size, false},
      {"ends on a window's edge", window + 900, window, false},
      {"ends at once", 700, 0, false},
      {"fails in the first window", 9000, 4100, true},
      {"fails in the second window", window + 9000, window + 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The largest case declares 262952 bytes, which is 2055 data sectors and 34 maps, too many for
    // the 720 sectors used elsewhere.
    TestVolume t(4000, size);
    const Volume v = t.Open();
    const int root = v.Header().rootMap;
    const int freeBefore = CheckVolume(v).freeBits;
    const Bytes bytes = Pattern(c.declared, 3);
    FileSource source;
    source.size = c.declared;
    source.read = [&](uint64_t offset, uint8_t* buffer, size_t n) -> int64_t {
      // Tested first because the subtraction below is unsigned and would wrap for an offset past
      // the end.
      if (offset >= c.readable) return c.fails ? -1 : 0;
      // At most 700 bytes a call, which is no multiple of 128: pieces end inside sectors, and the
      // writer has to keep asking. A short read is not the end, only 0 is.
      const size_t count = std::min<size_t>({n, c.readable - offset, 700});
      std::memcpy(buffer, bytes.data() + offset, count);
      return static_cast<int64_t>(count);
    };
    Writer w(v, t.WriteFn(), t.WriteRunFn());
    const auto failure = w.CreateFileFrom(root, "SHRUNK  ", "DAT", source, kStamp);
    // Checked before the outcome is looked at, since it must hold for a shortened file and for a
    // failed one.
    ExpectClean(v, c.label);
    if (c.fails) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->error, WriteError::kSourceUnreadable);
      EXPECT_FALSE(Lookup(v, root, "SHRUNK  DAT"));
      EXPECT_EQ(CheckVolume(v).freeBits, freeBefore) << "every sector taken is given back";
      continue;
    }
    ASSERT_FALSE(failure) << failure->text;
    const Bytes read(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.readable));
    EXPECT_EQ(Contents(v, root, "SHRUNK  DAT"), read);
    // Rounded up: 3000 bytes give 24 sectors, 7936 give 62 and 0 gives 0.
    const int data = static_cast<int>((c.readable + size - 1) / size);
    Chain chain;
    ASSERT_FALSE(v.WalkChain(Lookup(v, root, "SHRUNK  DAT")->firstMap, &chain));
    const int used = static_cast<int>(chain.maps.size()) + data;
    EXPECT_EQ(CheckVolume(v).freeBits, freeBefore - used) << "the sectors left over are free";
    // A file without data still has one map, hence the max. With 7936 bytes the 62 sectors fill
    // one map, and a second, empty one is allowed after it.
    EXPECT_LE(static_cast<int>(chain.maps.size()), std::max(1, (data + perMap - 1) / perMap) + 1)
        << "at most one map that lists nothing, the one a written map already names";
  }
}

// A write that fails at every point of each operation: the disk then holds
// the old state or the new one, and at worst sectors marked used that
// nothing owns. Sector by sector and in runs (a run is one write, and the
// one that fails stores part of its sectors).
TEST(SpartaWriter, AFailureAtAnyWriteLeavesTheOldStateOrTheNew) {
  struct Op {
    const char* name;
    std::function<std::optional<WriteFailure>(Writer&, const Volume&)> run;
    // Asks the disk, not the writer, whether the operation took effect.
    std::function<bool(const Volume&)> isNew;
  };
  // The lengths differ, so the directory entry alone tells which version is there.
  const Bytes original = Pattern(900, 4), replacement = Pattern(5000, 5);
  const auto root = [](const Volume& v) { return v.Header().rootMap; };
  const Op ops[] = {
      {"create", [&](Writer& w, const Volume& v) { return w.CreateFile(root(v), "NEW     ", "DAT", replacement, kStamp); },
       [&](const Volume& v) { return Lookup(v, root(v), "NEW     DAT").has_value(); }},
      {"replace", [&](Writer& w, const Volume& v) { return w.ReplaceFile(root(v), Lookup(v, root(v), "OLD     DAT")->slot, replacement, kStamp); },
       [&](const Volume& v) { return Lookup(v, root(v), "OLD     DAT")->length == replacement.size(); }},
      {"delete", [&](Writer& w, const Volume& v) { return w.Delete(root(v), Lookup(v, root(v), "OLD     DAT")->slot); },
       [&](const Volume& v) { return !Lookup(v, root(v), "OLD     DAT").has_value(); }},
      {"mkdir", [&](Writer& w, const Volume& v) { return w.MakeDirectory(root(v), "DIR     ", "   ", kStamp); },
       [&](const Volume& v) { return Lookup(v, root(v), "DIR        ").has_value(); }},
  };
  for (const Op& op : ops) {
    int points[2] = {0, 0};  // sector by sector, in runs
    for (const bool runs : {false, true}) {
      // There is no upper bound: failAt grows until it lies past the operation's last write, the
      // operation then succeeds and the loop breaks.
      for (int failAt = 1;; ++failAt) {
        // A fresh volume each round, so what one failure leaves behind can't affect the next.
        TestVolume t(720, 128);
        // Enough entries that a new one grows the directory by a sector.
        for (int i = 0; i < 4; ++i) t.AddFile(t.Root(), "FILL" + std::to_string(i), "", {});
        t.AddFile(t.Root(), "OLD", "DAT", original);
        const Volume v = t.Open();
        // From here failAt counts the operation's own writes, not those of the setup.
        t.ResetWrites();
        Writer w(v, t.WriteFn(failAt), runs ? t.WriteRunFn(failAt) : WriteRunFn{});
        const auto failure = op.run(w, v);
        const bool isNew = op.isNew(v);
        for (const std::string& p : CheckVolume(v).problems) {
          // The counter may say fewer free sectors than the bitmap has, never more.
          int counter = 0, bits = 0;
          // Both numbers must be parsed and the counter be the lower: 600 against 610 passes, 610
          // against 600 fails.
          const bool lowCounter =
              std::sscanf(p.c_str(), "the free counter says %d, the bitmap has %d", &counter, &bits) == 2 &&
              counter < bits;
          EXPECT_TRUE(lowCounter || p.find("marked used but nothing owns them") != std::string::npos)
              << op.name << (runs ? " in runs" : "") << " failing at write " << failAt << ": " << p;
        }
        // After a delete that took effect there is nothing to compare. Otherwise the bytes must be
        // one whole version, never a mixture.
        if (Lookup(v, root(v), "OLD     DAT")) {
          const Bytes old = Contents(v, root(v), "OLD     DAT");
          EXPECT_TRUE(old == original || old == replacement) << op.name << " at " << failAt;
        }
        if (!failure) {
          EXPECT_TRUE(isNew) << op.name << ": done, but not there";
          break;
        }
        // `runs` is the index: false counts in points[0], true in points[1].
        ++points[runs];
      }
    }
    // Guards against a loop that ends at once and so tests nothing.
    EXPECT_GE(points[1], 3) << op.name << ": every write is a point of failure";
    // A run is one write where its sectors were many.
    EXPECT_LE(points[1], points[0]) << op.name;
  }
}

// The rebuild of the bitmap failing at each of its writes: no sector any
// chain reaches is ever marked free, the files keep their bytes, and what is
// left wrong is at most sectors marked used that nothing owns and the
// counter, which a second rebuild then mends.
TEST(SpartaWriter, ARebuildOfTheBitmapFailingAtAnyWriteFreesNothingOwned) {
  int points = 0;
  for (int failAt = 1;; ++failAt) {
    // Three bitmap sectors (4-6), each with something to mend.
    TestVolume t(2048, 128);
    const int a = t.AddFile(t.Root(), "A", "DAT", Pattern(300, 1));
    const Volume v = t.Open();
    const int aData = t.Sector(a)[4] | t.Sector(a)[5] << 8;
    t.SetFree(aData, true);
    // With eight sectors to a byte and 128 bytes to a bitmap sector, these fall into bytes 75, 187
    // and 256, so one in each of sectors 4, 5 and 6.
    for (int s : {600, 1500, 2048}) t.SetFree(s, false);
    TestVolume::Put16(t.Sector(1), 13, 5);
    const CheckReport before = CheckVolume(v);
    // The owned sector marked free, the unowned ones marked used (one problem for all three) and
    // the counter.
    ASSERT_EQ(before.problems.size(), 3u);
    t.ResetWrites();
    std::vector<int> written;
    const auto write = t.WriteFn(failAt);
    // Notes each sector number before passing the write on, so the order of the writes can be
    // checked.
    const auto failure = Writer(v, [&](int n, const uint8_t* b) {
                           written.push_back(n);
                           return write(n, b);
                         }).RebuildBitmap(before);

    const CheckReport after = CheckVolume(v);
    EXPECT_EQ(after.damage, 0);
    for (size_t s = 1; s < after.bitmap.size(); ++s) {
      // Owned and still marked free is allowed only where it was so before, as with aData when its
      // bitmap sector wasn't written.
      if (after.owner[s] >= 0 && after.bitmap[s]) {
        EXPECT_TRUE(before.bitmap[s]) << "at " << failAt << ": owned sector " << s << " was freed";
      }
    }
    for (const std::string& p : after.problems) {
      // The counter's message is matched by its beginning only, as its numbers change once part of
      // the bitmap is mended.
      const bool known = std::count(before.problems.begin(), before.problems.end(), p) ||
                         p.find("marked used but nothing owns them") != std::string::npos ||
                         p.rfind("the free counter says ", 0) == 0;
      EXPECT_TRUE(known) << "at " << failAt << ": " << p;
    }
    EXPECT_EQ(Contents(v, v.Header().rootMap, "A       DAT"), Pattern(300, 1));
    // Takes the new report, which describes the disk as the failure left it.
    ASSERT_FALSE(Writer(v, t.WriteFn()).RebuildBitmap(after)) << "at " << failAt;
    ExpectClean(v, "mended again after a failure at " + std::to_string(failAt));
    if (!failure) {
      EXPECT_EQ(written, (std::vector<int>{4, 5, 6, 1})) << "the bitmap first, the counter last";
      break;
    }
    EXPECT_EQ(failure->error, WriteError::kWriteFailed);
    ++points;
  }
  // Three bitmap sectors and sector 1 make four writes, so the fifth round is the one that
  // succeeds.
  EXPECT_EQ(points, 4);
}

TEST(SpartaWriter, ARebuildOfTheBitmapOfADamagedVolumeWritesNothing) {
  TestVolume t(720, 128);
  const int a = t.AddFile(t.Root(), "A", "DAT", Pattern(300, 1));
  // Bytes 0 and 1 of a map name the next one, here the map itself.
  TestVolume::Put16(t.Sector(a), 0, a);  // the chain loops
  const Volume v = t.Open();
  const auto before = t.Sectors();
  const CheckReport check = CheckVolume(v);
  EXPECT_EQ(check.damage, 1);
  const auto failure = Writer(v, t.WriteFn()).RebuildBitmap(check);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->error, WriteError::kDamaged);
  // The count would also catch a write that stored the same bytes, which the comparison below
  // can't see.
  EXPECT_EQ(t.Writes(), 0);
  EXPECT_TRUE(t.Sectors() == before);
}

}  // namespace
}  // namespace veltor::sparta
