/*
 * Translates the line-end and tab bytes of text files between Atari and host form, one way in
 * place and the other into a new vector.
 */
#include "fs/dos2/text.h"

namespace veltor {

void AtariTextToHost(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (data[i] == kAtariEol) {
      data[i] = '\n';
    } else if (data[i] == kAtariTab) {
      data[i] = '\t';
    }
  }
}

std::vector<uint8_t> HostTextToAtari(const std::vector<uint8_t>& host) {
  std::vector<uint8_t> out;
  // No input byte yields more than one output byte, so this never reallocates.
  out.reserve(host.size());
  for (size_t i = 0; i < host.size(); ++i) {
    const uint8_t c = host[i];
    // In CR CR LF only the second CR is dropped.
    if (c == '\r' && i + 1 < host.size() && host[i + 1] == '\n') continue;  // CR LF: one EOL
    if (c == '\n') {
      out.push_back(kAtariEol);
    } else if (c == '\t') {
      out.push_back(kAtariTab);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace veltor
