// Date text and time text from a clock reading. Pure; covered by
// date_time_test.cc.
#ifndef TARVEX_RULES_DATE_TIME_H_
#define TARVEX_RULES_DATE_TIME_H_

#include <string>

#include "platform/platform.h"

namespace tarvex {

// "MM-DD-YYYY".
std::string DateText(const LocalTime& t);

// "HH:MM:SS", rounded to the nearest second (50 hundredths and above round
// up, the carry passing into the minutes and hours; past 23:59:59 the clock
// reads 00:00:00).
std::string TimeText(const LocalTime& t);

}  // namespace tarvex

#endif  // TARVEX_RULES_DATE_TIME_H_
