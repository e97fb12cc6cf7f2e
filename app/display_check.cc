#include "app/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Last: Xlib's macros (Status, None, Bool) would clash with other headers.
#include <X11/Xlib.h>

namespace veltor {

namespace {

// A Wayland compositor listens on WAYLAND_DISPLAY, a socket path of its own
// or a name in XDG_RUNTIME_DIR.
bool WaylandAnswers() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The connection stays open while the process runs: an X server whose only
// client leaves resets itself (or ends, started with -terminate), and GTK's
// own connection, opened right after, would then be refused.
bool XServerAnswers() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  static Display* const display = XOpenDisplay(nullptr);
  return display != nullptr;
}

}  // namespace

bool CanOpenDisplay() { return WaylandAnswers() || XServerAnswers(); }

}  // namespace veltor
