/*
 * Keeps an on/off flag whose starting value can be restored.
 */
#include "console/front_end.h"

namespace tomel {

int FrontEnd::FepInit() {
  // A repeated call must not overwrite the first saved state.
  if (!initialised_) {
    start_state_ = on_;
    initialised_ = true;
  }
  on_ = false;
  return 0;
}

void FrontEnd::FepTerm() { on_ = start_state_; }

void FrontEnd::FepOn() { on_ = true; }

void FrontEnd::FepOff() { on_ = false; }

}  // namespace tomel
