/*
 * Turns clock readings into fixed-width text, each field cut or wrapped to its width.
 */
#include "rules/date_time.h"

#include <cstdio>

namespace tarvex {

std::string DateText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

std::string TimeText(const LocalTime& t) {
  int seconds = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
  // 23:59:59 with 50 hundredths makes 86399 + 1 = 86400, which wraps to 0.
  seconds %= 24 * 60 * 60;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

}  // namespace tarvex
