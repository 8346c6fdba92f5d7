/*
 * Works out the whole-number window scale from two desktop settings held as text. DisplayScale
 * gathers the environment variable and the X resource text, XftDpiResource cuts the dpi value out
 * of that text, and ScaleFactor chooses between the two. A setting that is absent, malformed or
 * not positive gives way to the next, ending at 1.
 */
#include "toolkit/window/display_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "toolkit/x11/x11_connection.h"

namespace toolkit {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A whole number, the entire text.
std::optional<long long> ParseWhole(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "2x"
  // or "1.5".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number such as "96" or "144.5", the entire text.
std::optional<double> ParseDecimal(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

int ScaleFactor(std::optional<std::string_view> gdk_scale, std::optional<std::string_view> xft_dpi) {
  if (gdk_scale) {
    if (std::optional<long long> scale = ParseWhole(Trim(*gdk_scale)); scale && *scale > 0)
      return static_cast<int>(std::min<long long>(*scale, kMaxScale));
  }
  if (xft_dpi) {
    // 144 / 96 = 1.5 rounds to 2, 120 / 96 = 1.25 to 1, and 40 / 96 rounds to 0 and is raised to
    // 1.
    if (std::optional<double> dpi = ParseDecimal(Trim(*xft_dpi)); dpi && *dpi > 0)
      return static_cast<int>(std::clamp(std::round(*dpi / 96.0), 1.0, static_cast<double>(kMaxScale)));
  }
  return 1;
}

std::optional<std::string_view> XftDpiResource(std::string_view resources) {
  while (!resources.empty()) {
    const size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // Without a final newline the rest is one line, and the empty view ends the loop.
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && Trim(line.substr(0, colon)) == "Xft.dpi")
      return Trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

int DisplayScale() {
  std::optional<std::string_view> gdk_scale;
  if (const char* value = std::getenv("GDK_SCALE")) gdk_scale = value;
  // Has to outlive the call below, because XftDpiResource returns a view into this string.
  std::string resources;
  if (X11Connection* connection = X11Connection::Get()) resources = connection->Resources();
  return ScaleFactor(gdk_scale, XftDpiResource(resources));
}

}  // namespace toolkit
