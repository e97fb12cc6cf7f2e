// The desktop's association as the About & Settings dialog sees it: a state
// to report and buttons that succeed or fail.
#pragma once

#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor::test {

class FakeAssociation : public FileAssociation {
 public:
  AssociationState Query(const std::string& programPath) override {
    queried.push_back(programPath);
    return state;
  }
  bool Register(const std::string& programPath) override {
    registered.push_back(programPath);
    if (succeed && clicksChangeState) state = {true, true, programPath};
    return succeed;
  }
  bool Unregister() override {
    ++unregistered;
    if (succeed && clicksChangeState) state = {false, false, "none"};
    return succeed;
  }
  AssociationState state{false, false, "none"};
  bool succeed = true;
  // A successful click registers this program, or removes the association,
  // as the desktop's tools would; otherwise the state stays as set.
  bool clicksChangeState = false;
  std::vector<std::string> queried, registered;
  int unregistered = 0;
};

}  // namespace veltor::test
