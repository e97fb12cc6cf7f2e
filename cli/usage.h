// Exit statuses and the texts of veltor-cli's usage and failures.
#pragma once

#include <string>

namespace veltor::cli {

inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Both print "veltor-cli: PROBLEM" on stderr and return the status; Usage
// adds where to find help.
int Usage(const std::string& problem);
int Fail(const std::string& problem);
// Prints the --help text on stdout; returns kDone.
int ShowHelp();

}  // namespace veltor::cli
