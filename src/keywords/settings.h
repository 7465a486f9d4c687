// The three options of TOMEL.ENV. 0 means on.
#pragma once

#include <cstdint>

namespace tomel {

inline constexpr unsigned char OPTION_ON = 0;
inline constexpr unsigned char OPTION_OFF = 1;

struct Settings {
  unsigned char date_option = OPTION_ON;   // registration date into note line 8
  unsigned char case_option = OPTION_ON;   // searches tell upper from lower case
  unsigned char width_option = OPTION_ON;  // searches tell full from half width
  // 1 while the Settings hold what was read from the file.
  unsigned char unchanged = 0;
  // Something stands at the file's name that could not be read: it is
  // never written over (changed options are then lost with a message).
  bool file_kept = false;
};

}  // namespace tomel
