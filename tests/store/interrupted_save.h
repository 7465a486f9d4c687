// A save stopped once all six record files hold its book and before its
// journal is removed: what a kill at that point leaves for the next start
// (or tomel check --repair) to undo.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/faulty_files.h"
#include "store/save_journal.h"
#include "store/store_fixture.h"

namespace tomel::testing {

// directory ends in '/'; record_count is how many books it holds, n the
// book saved (APPEND_RECORD for a new one).
inline void InterruptSave(const std::string& directory, int32_t record_count, int32_t n) {
  FaultyFiles ops(FaultyFiles::KILL, 0);
  ops.KillAtUnlinkOf("TOMEL.JNL");
  StoreFixture f;
  f.state.paths = BuildDataPaths(directory);
  f.state.record_count = record_count;
  f.FillBook();
  EXPECT_THROW(SaveBookWith(f.state, n, ops), Killed);
}

}  // namespace tomel::testing
