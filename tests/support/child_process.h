// Runs a program of the build (veltor-cli) as a child process, with its
// output in files, for tests that need a real second process.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace veltor::test {

// The folder of the built programs: $VELTOR_BIN_DIR, else the one the test
// binary was built with.
inline std::string BinDir() {
  const char* env = std::getenv("VELTOR_BIN_DIR");
  if (env && *env) return env;
#ifdef VELTOR_BIN_DIR
  return VELTOR_BIN_DIR;
#else
  return "bin";
#endif
}

struct ChildResult {
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signal = 0;       // the signal that ended it, if one did
  std::string out, err;
};

// Starts `args` (args[0] is the program's path) with stdin from /dev/null and
// stdout/stderr into `outPath`/`errPath`. Throws std::runtime_error when it
// can't be started.
pid_t StartChild(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath);
// Waits for a started child and collects its result and output.
ChildResult WaitChild(pid_t pid, const std::string& outPath, const std::string& errPath);
// Starts and waits; the output files go into `scratchDir`.
ChildResult RunChild(const std::vector<std::string>& args, const std::string& scratchDir);

}  // namespace veltor::test
