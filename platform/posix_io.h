// Small POSIX helpers shared by the host environment's implementations.
#pragma once

#include <cerrno>
#include <cstddef>

namespace veltor {

// Calls `call` again for as long as it fails with EINTR (a signal arrived
// before anything was done) and returns its last result.
template <class Call>
auto RetryOnEintr(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Writes all `n` bytes to `fd`; false (errno set) when it takes no more.
bool WriteAllToFd(int fd, const void* data, size_t n);

}  // namespace veltor
