// Counts in messages: "1 sector", "2 sectors".
#pragma once

#include <cstdint>
#include <string>

namespace veltor {

// The count and `one` for a count of exactly 1, else the count and `many`.
inline std::string Plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace veltor
