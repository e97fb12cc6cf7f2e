// Every changing command, in the window and on the command line, run inside
// the subdirectory SUB (holding IN.DAT) of `image`, which the volume's
// damage rules out changing: each shows `refused` once (the command line
// prints `cliText` and exits 1) and the image stays byte for byte as it was.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/main_dialog.h"

namespace veltor::test {

inline void ExpectEveryChangeInSubRefused(const std::vector<uint8_t>& image, const Box& refused,
                                          const std::string& cliText) {
  const struct {
    const char* name;
    std::function<void(MainDialog&)> run;
  } kCommands[] = {
      {"import",
       [](MainDialog& m) {
         m.ui.openAnswers.push_back({m.HostFile("X.DAT", Ramp(10)), m.HostFile("Y.DAT", Ramp(10))});
         m.dlg.OnImport();
       }},
      {"drop", [](MainDialog& m) { m.dlg.OnDropFiles({m.HostFile("X.DAT", Ramp(10))}); }},
      {"delete", [](MainDialog& m) { m.view.Select({"IN.DAT"}); m.dlg.OnDelete(); }},
      {"rename", [](MainDialog& m) { m.view.Select({"IN.DAT"}); m.dlg.OnRename(); }},
      {"make directory", [](MainDialog& m) { m.dlg.OnMakeDirectory(); }},
  };
  for (const auto& c : kCommands) {
    MainDialog m;
    m.Open(image);
    m.view.Select({"SUB."});
    ASSERT_TRUE(m.dlg.OpenSelectedItem());
    m.ui.Then(Answer::kOk);
    c.run(m);
    EXPECT_EQ(m.ui.boxes, std::vector<Box>{refused}) << c.name;
    EXPECT_EQ(m.Bytes(), image) << c.name;
  }

  TempDir dir;
  const std::string path = dir.File("disk.atr");
  WriteHostFile(path, image);
  WriteHostFile(dir.File("X.DAT"), Ramp(10));
  const std::string cli = BinDir() + "/veltor-cli";
  const std::vector<std::vector<std::string>> kRuns = {
      {cli, path, "put", "--dir", "SUB", dir.File("X.DAT")},
      {cli, path, "rm", "--dir", "SUB", "IN.DAT"},
      {cli, path, "ren", "--dir", "SUB", "IN.DAT", "OUT.DAT"},
      {cli, path, "mkdir", "--dir", "SUB", "NEW"},
  };
  for (const auto& args : kRuns) {
    const ChildResult r = RunChild(args, dir.path());
    EXPECT_EQ(r.exitStatus, 1) << args[2] << r.err;
    EXPECT_NE(r.err.find(cliText), std::string::npos) << args[2] << ": " << r.err;
    EXPECT_EQ(ReadHostFile(path), image) << args[2];
  }
}

}  // namespace veltor::test
