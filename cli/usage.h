// Exit statuses and the texts of veltor-cli's usage and failures.
#pragma once

#include <string>
#include <vector>

namespace veltor::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Both print "veltor-cli: PROBLEM" on stderr, one line, and return the
// status; Usage adds where to find the usage of the command at hand.
int Usage(const std::string& problem);
int Fail(const std::string& problem);
// The command whose usage a usage error points to ("" = the whole page).
void SetUsageTopic(const std::string& command);
// Prints the --help text on stdout; returns kDone.
int ShowHelp();

// One command's usage: what `veltor-cli help COMMAND` prints, the lines of
// --help's command list and the man page's COMMANDS are made from these.
struct OptionHelp {
  std::string option;  // "--dir A/B"
  std::string text;
};
enum class ImageForm {
  kImageFirst,  // veltor-cli IMAGE COMMAND ... (or COMMAND IMAGE ...)
  kInSynopsis,  // the synopsis names IMAGE itself (pack)
  kNoImage,     // scan, help
};
struct CommandHelp {
  std::string name;
  std::string synopsis;  // "ls [--dir A/B] [--json]"
  ImageForm form;
  std::string summary;   // sentences, not wrapped
  std::vector<OptionHelp> options;
  std::string example;   // a whole command line
};
const std::vector<CommandHelp>& CommandHelps();
const CommandHelp* FindCommandHelp(const std::string& name);
// "usage: veltor-cli ...", the summary, the options and the example.
std::string CommandHelpText(const CommandHelp& help);
// Prints CommandHelpText on stdout; kDone.
int ShowCommandHelp(const CommandHelp& help);
// `help` alone: the usage lines and one line for each command.
int ShowCommandList();

// The candidate nearest to `word` when it is near enough to be a typing
// slip ("lss" -> "ls"), else "".
std::string NearestWord(const std::string& word, const std::vector<std::string>& candidates);
// A usage error about `word`: "PROBLEM; did you mean NEAREST?" when a
// candidate is near enough, else as Usage.
int UsageOrGuess(const std::string& problem, const std::string& word,
                 const std::vector<std::string>& candidates);

}  // namespace veltor::cli
