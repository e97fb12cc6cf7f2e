// veltor-cli over the other containers: a DCM changed by a command is
// written anew, read-only containers say why on stderr, and convert moves
// a disk between containers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "image/dcm_codec.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/child_process.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// The built program itself, run as a child process, so the tests judge the exit status and both
// streams that a shell would see.
const std::string kCli = std::string(VELTOR_BIN_DIR) + "/veltor-cli";

struct CliRun {
  // Stays -1 until a run fills it in.
  int status = -1;
  std::string out, err;
};

// gtest makes a new fixture for each test, so each has its own folder and its own copy of the
// image. Every Cli call is a process of its own: what one command leaves for the next passes
// through files in `dir` alone.
class ContainersCliTest : public ::testing::Test {
 public:
  void SetUp() override {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    // One file of five bytes in sector 20 of an otherwise empty disk. The listings below (001
    // sectors) and the bad-sector test depend on that size and place.
    d.PutFile(0, "HELLO   BAS", {20}, 5, 'h');
    atr = d.Bytes();
  }
  // DIR/ in the arguments stands for the folder.
  CliRun Cli(std::vector<std::string> args) {
    for (auto& a : args) {
      // rfind from position 0 matches at the start only, so "DIR/d.dcm" becomes the path of d.dcm
      // in the folder, while "ls" or "HELLO.BAS" passes unchanged.
      if (a.rfind("DIR/", 0) == 0) a = dir.File(a.substr(4));
    }
    // Put in front after the loop, so the program's own path is never taken for an argument to
    // rewrite.
    args.insert(args.begin(), kCli);
    const ChildResult r = RunChild(args, dir.path());
    return {r.exitStatus, r.out, r.err};
  }
  TempDir dir;
  Bytes atr;
};

TEST_F(ContainersCliTest, EveryContainerListsAsItsAtr) {
  const std::string listing = "HELLO    BAS   001\n1 files, 1/707 sec (S)\n";
  // D.ATZ is in capitals because the ending must be known in either case; the .xfd.gz holds bare
  // sectors, without the ATR header.
  const std::pair<const char*, Bytes> rows[] = {
      {"d.dcm", DcmOf(atr)}, {"d.atx", AtxOf(atr)}, {"d.pro", ProOf(atr)},
      {"d.atr.gz", GzipOf(atr)}, {"D.ATZ", GzipOf(atr)}, {"d.xfd.gz", GzipOf(SectorsOfAtr(atr))},
  };
  for (const auto& [name, bytes] : rows) {
    WriteHostFile(dir.File(name), bytes);
    const CliRun ls = Cli({"DIR/" + std::string(name), "ls"});
    EXPECT_EQ(ls.status, 0) << name << ls.err;
    EXPECT_EQ(ls.out, listing) << name;
  }
}

TEST_F(ContainersCliTest, AReadOnlyContainerRefusesAChangeAndSaysWhy) {
  const struct {
    const char* name;
    Bytes bytes;
    const char* reason;
  } rows[] = {
      {"d.atx", AtxOf(atr), "ATX images are kept as they are"},
      {"d.pro", ProOf(atr), "PRO images are kept as they are"},
      {"d.atz", GzipOf(atr), "the image is compressed; `veltor-cli convert` unpacks it"},
  };
  for (const auto& r : rows) {
    WriteHostFile(dir.File(r.name), r.bytes);
    const CliRun rm = Cli({"DIR/" + std::string(r.name), "rm", "HELLO.BAS"});
    EXPECT_EQ(rm.status, 1) << r.name;
    // Compared whole, not searched: the general message comes first, then the container's own
    // reason, and nothing else may reach stderr.
    EXPECT_EQ(rm.err, "veltor-cli: Error: Atari disk file is READ ONLY.\nveltor-cli: Read-only "
                      "because " + std::string(r.reason) + ".\n")
        << r.name;
    // A refusal must leave the host file as it was, byte for byte.
    EXPECT_EQ(ReadHostFile(dir.File(r.name)), r.bytes) << r.name;
  }
}

TEST_F(ContainersCliTest, AFileThroughABadSectorFailsToExportWithTheReason) {
  // HELLO.BAS lies in sector 20.
  WriteHostFile(dir.File("d.atx"), AtxOf(atr, {{20, 0x08}}));
  const CliRun get = Cli({"DIR/d.atx", "get", "HELLO.BAS", "DIR/hello.bas"});
  EXPECT_EQ(get.status, 1);
  EXPECT_NE(get.err.find("\nveltor-cli: sector 20 can't be read: CRC error\n"), std::string::npos)
      << get.err;
  EXPECT_FALSE(std::ifstream(dir.File("hello.bas")).good()) << "no file made of zeros";
  // The counterpart: sector 21 is outside the file's chain, so a bad sector elsewhere on the disk
  // must not stop the export.
  WriteHostFile(dir.File("good.atx"), AtxOf(atr, {{21, 0x08}}));
  EXPECT_EQ(Cli({"DIR/good.atx", "get", "HELLO.BAS", "DIR/hello.bas"}).status, 0);
  EXPECT_EQ(ReadHostFile(dir.File("hello.bas")), Bytes(5, 'h'));
}

TEST_F(ContainersCliTest, InfoNamesTheContainerAndWhatARecordedDiskLost) {
  WriteHostFile(dir.File("d.atx"), AtxOf(atr, {{700, 0x08}}));
  WriteHostFile(dir.File("d.dcm"), DcmOf(atr));
  const CliRun atx = Cli({"DIR/d.atx", "info"});
  EXPECT_EQ(atx.status, 0) << atx.err;
  // The first line with its newline. Without any newline, npos + 1 wraps to 0 and the empty string
  // fails the comparison instead of throwing.
  EXPECT_EQ(atx.out.substr(0, atx.out.find('\n') + 1),
            dir.File("d.atx") + ": ATX, 720 sectors of 128 bytes\n");
  EXPECT_NE(atx.out.find("\nread-only: yes, because ATX images are kept as they are\n"),
            std::string::npos)
      << atx.out;
  EXPECT_NE(atx.out.find("\nrecorded sectors: 1 sector with errors, weak sectors: no, duplicate "
                         "sectors: no\n"),
            std::string::npos)
      << atx.out;
  const CliRun dcm = Cli({"DIR/d.dcm", "info"});
  EXPECT_EQ(dcm.out.substr(0, dcm.out.find('\n') + 1),
            dir.File("d.dcm") + ": DCM, 720 sectors of 128 bytes\n");
  // A DCM keeps no record of read errors to report, so the line must be absent, not filled with
  // zeros.
  EXPECT_EQ(dcm.out.find("recorded sectors"), std::string::npos) << dcm.out;
}

TEST_F(ContainersCliTest, ACommandThatChangesADcmWritesTheArchiveAnew) {
  WriteHostFile(dir.File("d.dcm"), DcmOf(atr));
  ASSERT_EQ(Cli({"DIR/d.dcm", "ren", "HELLO.BAS", "BYE.BAS"}).status, 0);
  // Decoded apart from the program, so a damaged archive is told from a rename that went wrong,
  // which the listing below would show.
  const DcmDecoded now = DecodeDcm(ReadHostFile(dir.File("d.dcm")));
  ASSERT_TRUE(now.ok) << now.error;
  EXPECT_EQ(Cli({"DIR/d.dcm", "ls"}).out, "BYE      BAS   001\n1 files, 1/707 sec (S)\n");
}

TEST_F(ContainersCliTest, CheckFixOfADcmBacksUpTheArchiveThenWritesItAnew) {
  Bytes damaged;
  {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    MarkSector(d.vs(), 40, false);  // used, owned by nothing
    // Saved before the bytes are taken, so that the archive made from them carries the damage.
    SaveVolumeOrEnd(d.vs());
    damaged = d.Bytes();
  }
  const Bytes archive = DcmOf(damaged);
  WriteHostFile(dir.File("d.dcm"), archive);
  const CliRun fix = Cli({"DIR/d.dcm", "check", "--fix"});
  // The backup is the archive as it stood before the fix, not a new encoding of the same disk.
  EXPECT_EQ(ReadHostFile(dir.File("d.dcm.bak")), archive) << fix.err;
  EXPECT_EQ(Cli({"DIR/d.dcm", "check"}).status, 0) << "fixed and stored";
  EXPECT_NE(ReadHostFile(dir.File("d.dcm")), archive);
}

TEST_F(ContainersCliTest, ConvertGoesBetweenContainersByteForByte) {
  WriteHostFile(dir.File("in.atr"), atr);
  ASSERT_EQ(Cli({"convert", "DIR/in.atr", "DIR/mid.dcm"}).status, 0);
  EXPECT_EQ(ReadHostFile(dir.File("mid.dcm")), DcmOf(atr));
  // The other order of arguments: here the image comes before the command, above it follows it.
  // Both must give the same IN and OUT.
  ASSERT_EQ(Cli({"DIR/mid.dcm", "convert", "DIR/back.atr"}).status, 0);
  EXPECT_EQ(ReadHostFile(dir.File("back.atr")), atr) << "ATR -> DCM -> ATR";
  ASSERT_EQ(Cli({"convert", "DIR/back.atr", "DIR/x.xfd"}).status, 0);
  EXPECT_EQ(ReadHostFile(dir.File("x.xfd")), SectorsOfAtr(atr));
  WriteHostFile(dir.File("in.atx"), AtxOf(atr));
  WriteHostFile(dir.File("in.atz"), GzipOf(atr));
  for (const char* in : {"DIR/in.atx", "DIR/in.atz", "DIR/x.xfd"}) {
    // Every pass writes the same out.atr, so from the second on --force is needed to replace it.
    const CliRun run = Cli({"convert", in, "DIR/out.atr", "--force"});
    EXPECT_EQ(run.status, 0) << in << run.err;
    EXPECT_EQ(ReadHostFile(dir.File("out.atr")), atr) << in;
  }
}

TEST_F(ContainersCliTest, NewMakesADcmArchiveOfEveryFormatADcmHolds) {
  for (const char* format : {"sd", "ed", "dd"}) {
    const std::string name = std::string("DIR/") + format + ".dcm";
    const CliRun made = Cli({"new", name, "--format", format, "--container", "dcm"});
    ASSERT_EQ(made.status, 0) << format << made.err;
    // Only Cli expands DIR/, so a direct read needs the bare name under `dir`.
    const Bytes archive = ReadHostFile(dir.File(std::string(format) + ".dcm"));
    ASSERT_TRUE(DecodeDcm(archive).ok) << format;
    // The same volume as the ATR new makes.
    ASSERT_EQ(Cli({"new", std::string("DIR/") + format + ".atr", "--format", format}).status, 0);
    EXPECT_EQ(archive, DcmOf(ReadHostFile(dir.File(std::string(format) + ".atr")))) << format;
    EXPECT_EQ(Cli({name, "check"}).status, 0) << format;
  }
  const CliRun big = Cli({"new", "DIR/big.dcm", "--format", "big", "--sectors", "20000",
                          "--container", "dcm"});
  EXPECT_EQ(big.status, 1) << "no archive holds 20000 sectors";
  // Status 2 marks a command line that is refused, unlike the 1 above, where the request is
  // understood but can't be carried out.
  EXPECT_EQ(Cli({"new", "DIR/x.dcm", "--format", "sd", "--container", "atx"}).status, 2);
  EXPECT_EQ(Cli({"new", "DIR/x.dcm", "--format", "sd"}).status, 2) << "as before: by name only";
}

TEST_F(ContainersCliTest, ConvertRefusesWhatItCantWriteWhole) {
  WriteHostFile(dir.File("in.atr"), atr);
  WriteHostFile(dir.File("bad.atx"), AtxOf(atr, {{361, 0x08}}));
  WriteHostFile(dir.File("taken.dcm"), {1, 2, 3});
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } rows[] = {
      {{"convert", "DIR/in.atr", "DIR/taken.dcm"}, 1,
       "veltor-cli: " + dir.File("taken.dcm") + " already exists (--force replaces it)\n"},
      {{"convert", "DIR/in.atr", "DIR/out.img"}, 2, ""},
      {{"convert", "DIR/bad.atx", "DIR/out.atr"}, 1,
       "veltor-cli: " + dir.File("bad.atx") + ": sector 361 can't be read: CRC error\n"},
  };
  for (const auto& r : rows) {
    const CliRun run = Cli(r.args);
    EXPECT_EQ(run.status, r.status) << r.args[2] << run.err;
    // An empty `err` means that only the status is checked for that row.
    if (!r.err.empty()) {
      EXPECT_EQ(run.err, r.err) << r.args[2];
    }
  }
  EXPECT_EQ(ReadHostFile(dir.File("taken.dcm")), (Bytes{1, 2, 3}));
  // The whole disk is read before anything is staged, so a bad sector ends the command with no
  // output file at all.
  EXPECT_FALSE(std::ifstream(dir.File("out.atr")).good()) << "nothing half made";
}

// The line of `out` that holds `needle`.
std::string LineWith(const std::string& out, const std::string& needle) {
  const size_t at = out.find(needle);
  if (at == std::string::npos) return "";
  // With no newline before the match, npos + 1 wraps to 0, the start of the text. In "a\nbc\nd"
  // the needle "c" is at 3, so `from` is 2 and the length 4 - 2 gives "bc". On a last line without
  // a newline, substr cuts the huge length at the end.
  const size_t from = out.rfind('\n', at) + 1;
  return out.substr(from, out.find('\n', at) - from);
}

TEST_F(ContainersCliTest, ScanTakesEveryContainerAndMatchesAnArchiveWithItsAtr) {
  ::mkdir(dir.File("c").c_str(), 0700);
  WriteHostFile(dir.File("c/a.atr"), atr);
  WriteHostFile(dir.File("c/b.DCM"), DcmOf(atr));
  WriteHostFile(dir.File("c/c.atx"), AtxOf(atr, {{700, 0x08}, {701, 0x08}}));
  WriteHostFile(dir.File("c/d.atz"), GzipOf(atr));
  const CliRun run = Cli({"scan", "--json", "--dupes", "DIR/c"});
  EXPECT_EQ(run.status, 0) << run.err;
  const struct {
    const char* name;
    const char* fields;
  } rows[] = {
      {"a.atr", "\"container\": \"ATR\""},
      {"b.DCM", "\"container\": \"DCM\""},
      {"c.atx", "\"container\": \"ATX\""},
      {"c.atx", "\"badSectors\": 2, \"weakSectors\": false, \"duplicateSectors\": false"},
      {"d.atz", "\"container\": \"ATR (gzip)\""},
      {"a.atr", "\"verdict\": \"clean\""},
      {"b.DCM", "\"verdict\": \"clean\""},
  };
  for (const auto& r : rows) {
    // The needle runs from the file name into the verdict key, as in a.atr", "verdict, which picks
    // the file's own line and not the duplicates line, where the name is followed by another path.
    EXPECT_NE(LineWith(run.out, r.name + std::string("\", \"verdict")).find(r.fields),
              std::string::npos)
        << r.name << ": " << r.fields << "\n" << run.out;
  }
  const std::string dupes = LineWith(run.out, "\"duplicates\"");
  // Grouped by a hash of the sectors, since the four files differ as host files and share only the
  // disk inside.
  EXPECT_NE(dupes.find("\"sameSectors\": [{\"sectorsSha1\": \""), std::string::npos) << dupes;
  // The ATX's bad sectors hold zeros in the formatted disk too: it matches.
  EXPECT_NE(dupes.find("[\"" + dir.File("c/a.atr") + "\", \"" + dir.File("c/b.DCM") + "\", \"" +
                       dir.File("c/c.atx") + "\", \"" + dir.File("c/d.atz") + "\"]"),
            std::string::npos)
      << dupes;
}

}  // namespace
}  // namespace veltor::test
