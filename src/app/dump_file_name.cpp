/*
 * Builds dump file names with plain integer arithmetic. FormatDumpFileName splits the time into a
 * day count and a second of the day, CivilFromDays turns the day count into a date, and the Put
 * helpers append digits at a moving pointer and return the position after them. No bounds are
 * checked on the way, so the fixed size of the output array has to cover the longest name.
 */
#include "app/dump_file_name.h"

#include <cstring>
#include <ctime>

namespace app {
namespace {

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Days since 1970-01-01 to a proleptic Gregorian date (the era-based method: 400-year eras of
// 146097 days, March-based years so that the leap day ends the year).
CivilDate CivilFromDays(int64_t days) {
  // Moves day 0 to 0000-03-01. For 1970-01-01 this gives 719468: era 4, day 135080 of the era,
  // year 369, day 306 of that year, month index 10, hence January 1 of 369 + 1600 + 1.
  days += 719468;
  // Division truncates towards zero; the shift by 146096 makes it a floor, which keeps day_of_era
  // in 0..146096 for negative days too.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  const unsigned day = static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(month_index < 10 ? month_index + 3 : month_index - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

char* PutTwoDigits(char* p, unsigned value) {
  *p++ = static_cast<char>('0' + value / 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

char* PutYear(char* p, int64_t year) {
  // Negative years are printed from their magnitude as unsigned so that INT64_MIN cannot overflow.
  uint64_t magnitude = static_cast<uint64_t>(year);
  if (year < 0) {
    *p++ = '-';
    magnitude = 0 - magnitude;
  }
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count < 4) digits[count++] = '0';
  while (count > 0) *p++ = digits[--count];
  return p;
}

}  // namespace

int64_t CurrentUtcOffsetSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

void FormatDumpFileName(int64_t local_seconds, unsigned number, char (&out)[kDumpFileNameSize]) {
  constexpr int64_t kDay = 86400;
  int64_t days = local_seconds / kDay;
  int64_t second_of_day = local_seconds % kDay;
  // A time of -1 gives day 0 and second -1, corrected here to day -1 and second 86399: 1969-12-31
  // 23-59-59.
  if (second_of_day < 0) {
    second_of_day += kDay;
    --days;
  }
  const CivilDate date = CivilFromDays(days);
  const auto seconds = static_cast<unsigned>(second_of_day);
  char* p = PutYear(out, date.year);
  *p++ = '-';
  p = PutTwoDigits(p, date.month);
  *p++ = '-';
  p = PutTwoDigits(p, date.day);
  *p++ = ' ';
  p = PutTwoDigits(p, seconds / 3600);
  *p++ = '-';
  p = PutTwoDigits(p, seconds / 60 % 60);
  *p++ = '-';
  p = PutTwoDigits(p, seconds % 60);
  if (number > 1) {
    *p++ = '_';
    number = number > kMaxDumpFileNumber ? kMaxDumpFileNumber : number;
    if (number >= 10) *p++ = static_cast<char>('0' + number / 10);
    *p++ = static_cast<char>('0' + number % 10);
  }
  // Five bytes, so that the terminating zero is copied too.
  std::memcpy(p, ".dmp", 5);
}

}  // namespace app
