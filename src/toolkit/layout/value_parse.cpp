/*
 * Converts attribute text into numbers, rectangles, colours, image specs and name/value pairs.
 * Rectangles and sizes are read by TakeInt, which eats one comma-separated field at a time through
 * ParseInt. The two pair scanners walk forward by index and keep what they read before a malformed
 * pair. No state is kept between calls.
 */
#include "toolkit/layout/value_parse.h"

#include <climits>

#include "toolkit/markup/xml_node.h"

namespace toolkit {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one integer from the front of `text` and drops it, together with the comma after it.
int TakeInt(std::string_view& text) {
  size_t comma = text.find(',');
  // Without a comma, substr takes all that is left. "5px,7" yields 5 and leaves "7"; the next call
  // yields 7 and leaves nothing, after which each call yields 0.
  int value = ParseInt(text.substr(0, comma));
  text = comma == text.npos ? std::string_view() : text.substr(comma + 1);
  return value;
}

void SetKey(ImageSpec& spec, std::string_view key, std::string_view value) {
  if (key == "file") {
    spec.file = value;
  } else if (key == "dest") {
    spec.dest = ParseRect(value);
  } else if (key == "source") {
    spec.source = ParseRect(value);
  } else if (key == "corner") {
    spec.corner = ParseRect(value);
  } else if (key == "mask") {
    // A colour that cannot be read leaves mask and has_mask as they were, so a mask of 0 stays
    // distinct from none.
    if (auto colour = ParseColor(value)) {
      spec.mask = *colour;
      spec.has_mask = true;
    }
  }
}

}  // namespace

int ParseInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // One sign at most: "+-5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // One past INT_MAX, because negating 2147483648 gives exactly INT_MIN; a cap at INT_MAX would
    // put that value out of reach.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // stays bounded; clamped below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

RECT ParseRect(std::string_view text) {
  RECT rc;
  // Each call consumes its field, so these statements must stay in left, top, right, bottom order.
  rc.left = TakeInt(text);
  rc.top = TakeInt(text);
  rc.right = TakeInt(text);
  rc.bottom = TakeInt(text);
  return rc;
}

SIZE ParseSize(std::string_view text) {
  SIZE size;
  size.cx = TakeInt(text);
  size.cy = TakeInt(text);
  return size;
}

// Blanks are not trimmed, so " true" is false, as is "1".
bool ParseBool(std::string_view text) { return EqualsNoCase(text, "true"); }

std::optional<std::uint32_t> ParseColor(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  std::uint32_t value = 0;
  int digits = 0;
  // Digits fill from the low end: "#FF8000" becomes 0x00FF8000, with alpha 0. Anything after the
  // eighth digit is ignored.
  for (; digits < 8 && digits < static_cast<int>(text.size()) && HexDigit(text[digits]) >= 0; ++digits)
    value = value << 4 | static_cast<std::uint32_t>(HexDigit(text[digits]));
  if (digits == 0) return std::nullopt;
  return value;
}

void ForEachListAttribute(std::string_view list, const std::function<void(std::string_view, std::string_view)>& apply) {
  size_t i = 0;
  for (;;) {
    while (i < list.size() && IsBlank(list[i])) ++i;
    if (i >= list.size()) return;
    size_t eq = list.find('=', i);
    if (eq == list.npos) return;
    std::string_view name = list.substr(i, eq - i);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    size_t open = eq + 1;
    while (open < list.size() && IsBlank(list[open])) ++open;
    if (name.empty() || open >= list.size() || list[open] != '"') return;
    size_t close = list.find('"', open + 1);
    if (close == list.npos) return;
    // Both views point into `list`, so a callback that keeps them must copy. An empty value,
    // name="", is still reported.
    apply(name, list.substr(open + 1, close - open - 1));
    i = close + 1;
  }
}

ImageSpec ParseImageString(std::string_view text) {
  ImageSpec spec;
  if (!Contains(text, "='")) {
    spec.file = text;
    return spec;
  }
  size_t i = 0;
  for (;;) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t eq = text.find("='", i);
    if (i >= text.size() || eq == text.npos) break;
    size_t close = text.find('\'', eq + 2);
    if (close == text.npos) break;
    // The key is not trimmed at its end: in "file ='a'" it is "file " with the blank, which SetKey
    // ignores.
    SetKey(spec, text.substr(i, eq - i), text.substr(eq + 2, close - eq - 2));
    i = close + 1;
  }
  return spec;
}

}  // namespace toolkit
