/*
 * Spawns a program with its output sent to files, waits for it, and reads the files back into a
 * `ChildResult`. `StartChild` and `WaitChild` are separate so that a test can act while the child
 * runs; both must get the same two paths. `RunChild` joins them for the plain case.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace veltor::test {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // `posix_spawn` wants writable `char*` arguments, so they point into this copy, which must
  // outlive the call. The closing null ends the list.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // `posix_spawn` returns its error number, hence `rc` here and not `errno`.
  if (rc != 0) throw std::runtime_error("can't start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

ChildResult WaitChild(pid_t pid, const std::string& outPath, const std::string& errPath) {
  ChildResult r;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal caught by the test process can interrupt the wait; only then is it tried again.
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  // Read only after the child has ended, so its own output is complete.
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

ChildResult RunChild(const std::vector<std::string>& args, const std::string& scratchDir) {
  // The names are fixed, so a second run in the same `scratchDir` overwrites the first one's
  // output.
  const std::string out = scratchDir + "/child.out", err = scratchDir + "/child.err";
  return WaitChild(StartChild(args, out, err), out, err);
}

}  // namespace veltor::test
