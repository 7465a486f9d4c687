// The state of a fresh run for a unit test: scripted keys, the virtual
// console, the front end and a fixed date.
#pragma once

#include "console/screen.h"
#include "shell/run_state.h"
#include "store/clock.h"
#include "support/recording_front_end.h"
#include "support/scripted_backend.h"

namespace tomel::testing {

struct TestRun {
  explicit TestRun(Date today = Date{2026, 12, 20}) : clock(today) {}

  ScriptedBackend keys;
  Console console{keys};
  RecordingFrontEnd fep;
  FixedClock clock;
  RunState state{console, fep, clock};
};

}  // namespace tomel::testing
