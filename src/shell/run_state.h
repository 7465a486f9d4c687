// Everything one run of the program shares, handed to every dialogue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/front_end.h"
#include "console/screen.h"
#include "keywords/keyword_table.h"
#include "keywords/settings.h"
#include "search/hit_list.h"
#include "shell/data_paths.h"
#include "store/book_record.h"
#include "store/clock.h"

namespace tomel {

struct RunState {
  RunState(Console& console_in, FrontEnd& fep_in, const Clock& clock_in)
      : console(console_in), fep(fep_in), clock(clock_in) {}

  Console& console;
  FrontEnd& fep;
  const Clock& clock;

  DataPaths paths;
  BookRecord book{};
  int32_t record_count = 0;
  KeywordTable keywords;
  Settings settings;
  HitList hits;

  // Whether start-up got as far as loading each file: shutdown writes only
  // what was loaded, so an early end never overwrites a good file.
  bool dictionary_loaded = false;
  bool settings_loaded = false;

  // What the user must still be told once the screen is given back (where
  // a file was kept instead of being lost), for standard error.
  std::vector<std::string> farewell;
  // Edits to the keyword dictionary that could be saved nowhere: the run
  // ends with a status that says a file could not be written.
  bool dictionary_edits_lost = false;
};

}  // namespace tomel
