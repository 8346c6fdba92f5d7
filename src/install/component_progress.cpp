/*
 * Turns a progress text into a bar value and the text to show. The two counts are cut out around
 * the slash and the bracket, read leniently as integers, then scaled onto the bar.
 */
#include "install/component_progress.h"

#include <climits>
#include <cmath>

namespace install {
namespace {

// Leading white space, an optional sign, then decimal digits up to the first other character; no
// digits give 0. Values beyond the int range saturate instead of overflowing.
int LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Stopping only above 2147483648 still lets -2147483648 through exactly, and keeps long digit
    // runs from overflowing.
    if (magnitude > static_cast<long long>(INT_MAX) + 1) break;
  }
  long long value = negative ? -magnitude : magnitude;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

std::optional<ComponentProgress> ParseComponentProgress(std::string_view text) {
  if (text.size() < 2 || text.find("v:") == std::string_view::npos) return std::nullopt;
  const std::string_view rest = text.substr(2);
  const size_t slash = rest.find('/');
  const size_t open = rest.find('[');
  if (slash == std::string_view::npos || open == std::string_view::npos || rest.find(']') == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view finished_text = rest.substr(0, slash);
  // With the bracket before the slash, the total runs to the end of the text and LeadingInteger
  // stops at the first non-digit.
  const std::string_view total_text = open > slash ? rest.substr(slash + 1, open - slash - 1) : rest.substr(slash + 1);
  const double finished = LeadingInteger(finished_text);
  const double total = LeadingInteger(total_text);
  // Also guards the division; counts without digits arrive here as 0.
  if (finished == 0 || total == 0) return std::nullopt;

  // "v:3/10[net driver]" gives 3 * 90 / 10 + 10 = 37. Finished steps above the total are not
  // capped: 20/10 gives 190.
  const double value = std::trunc(finished * 90.0 / total + 10.0);
  if (value < 0 || value > INT_MAX) return std::nullopt;
  return ComponentProgress{static_cast<int>(value), std::string(rest.substr(open))};
}

}  // namespace install
