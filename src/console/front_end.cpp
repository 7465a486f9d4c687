#include "console/front_end.h"

namespace tomel {

int FrontEnd::FepInit() {
  calls_.push_back("init");
  if (!initialised_) {
    start_state_ = on_;
    initialised_ = true;
  }
  on_ = false;
  return 0;
}

void FrontEnd::FepTerm() {
  calls_.push_back("term");
  on_ = start_state_;
}

void FrontEnd::FepOn() {
  calls_.push_back("on");
  on_ = true;
}

void FrontEnd::FepOff() {
  calls_.push_back("off");
  on_ = false;
}

}  // namespace tomel
