/*
 * Reads the system time as a local date.
 */
#include "store/clock.h"

#include <ctime>

namespace tomel {

Date SystemClock::Today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year 124 with tm_mon 0 becomes January 2024.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace tomel
