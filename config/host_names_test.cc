/*
 * Checks the functions that build host file names, mostly with tables of inputs and expected
 * results that a loop runs through. They take and return plain strings, so the tests need no files
 * or shared state.
 */
#include <gtest/gtest.h>

#include "config/file_actions.h"

namespace veltor {
namespace {

TEST(HostNames, SafeHostNameKeepsOneNameInsideItsFolder) {
  // The NUL row passes its length, 5, because a plain literal would end at "A" and never reach the
  // NUL. The "..." row shows that only one or two dots alone are replaced.
  const struct {
    std::string in, out;
  } cases[] = {
      {"README.TXT", "README.TXT"},
      {"README.", "README."},
      {"A B.C", "A B.C"},
      {"../X", ".._X"},
      {"A/B.C", "A_B.C"},
      {"A\\B.C", "A_B.C"},
      {std::string("A\0B.C", 5), "A_B.C"},
      {".", "_"},
      {"..", "__"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeHostName(c.in), c.out) << c.in;
}

TEST(HostNames, TempCandidateNames) {
  // The last row joins to "A/...\" before the separators are replaced, which gives "A_..._". An
  // empty extension still leaves its dot, as in "README.".
  const struct {
    int attempt;
    std::string name, ext, out;
  } cases[] = {
      {1, "HELLO", "TXT", "VELTOR_TEMPFILE_HELLO.TXT"},
      {2, "HELLO", "TXT", "VELTOR_TEMPFILE2_HELLO.TXT"},
      {12, "HELLO", "TXT", "VELTOR_TEMPFILE12_HELLO.TXT"},
      {1, "README", "", "VELTOR_TEMPFILE_README."},
      {1, "A/..", "\\", "VELTOR_TEMPFILE_A_..._"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TempCandidateName(c.attempt, c.name, c.ext), c.out) << c.attempt << " " << c.name;
  }
}

// The two host names of an entry, side by side: they differ only when the
// extension is empty.
TEST(HostNames, HostStyleAndExtractNames) {
  const struct {
    std::string name, ext, hostStyle, extract;
  } cases[] = {
      {"README", "TXT", "README.TXT", "README.TXT"},
      {"NOEXT", "", "NOEXT.", "NOEXT"},
      {"ABCDEFGH", "XYZ", "ABCDEFGH.XYZ", "ABCDEFGH.XYZ"},
      {"A B", "C", "A B.C", "A B.C"},
      {"", "PRO", ".PRO", ".PRO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostStyleName(c.name, c.ext), c.hostStyle) << c.name << "|" << c.ext;
    EXPECT_EQ(ExtractHostName(c.name, c.ext), c.extract) << c.name << "|" << c.ext;
  }
}

TEST(HostNames, ReplaceDollarReplacesEveryDollar) {
  EXPECT_EQ(ReplaceDollar("$.txt", "/tmp/N"), "/tmp/N.txt");
  // The replacement goes in as it is, with no separator added, so "/opt/" has to bring its own
  // slash.
  EXPECT_EQ(ReplaceDollar("$viewer $x", "/opt/"), "/opt/viewer /opt/x");
  EXPECT_EQ(ReplaceDollar("viewer", "/opt/"), "viewer");
  EXPECT_EQ(ReplaceDollar("", "/opt/"), "");
}

}  // namespace
}  // namespace veltor
