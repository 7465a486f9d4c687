// The front end of the tests: switches as the program's does and keeps a
// record of every call, in order.
#pragma once

#include <string>
#include <vector>

#include "console/front_end.h"

namespace tomel::testing {

class RecordingFrontEnd : public FrontEnd {
 public:
  int FepInit() override {
    calls_.push_back("init");
    return FrontEnd::FepInit();
  }
  void FepTerm() override {
    calls_.push_back("term");
    FrontEnd::FepTerm();
  }
  void FepOn() override {
    calls_.push_back("on");
    FrontEnd::FepOn();
  }
  void FepOff() override {
    calls_.push_back("off");
    FrontEnd::FepOff();
  }

  // Every call in order: "init", "term", "on", "off".
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

 private:
  std::vector<std::string> calls_;
};

}  // namespace tomel::testing
