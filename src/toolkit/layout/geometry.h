#pragma once
// Layout arithmetic runs in 64 bits, so that sizes and paddings taken from a layout (any int value)
// cannot overflow; results are clamped back into int.

#include <algorithm>
#include <climits>

#include "toolkit/loop/win_types.h"

namespace toolkit {

inline int ClampToInt(long long value) { return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX)); }

// Coordinates stay within this bound, so that any width or height of a RECT fits in an int.
inline constexpr long long kMaxCoordinate = 1LL << 28;

inline RECT MakeRect(long long left, long long top, long long right, long long bottom) {
  auto bound = [](long long v) { return static_cast<int>(std::clamp(v, -kMaxCoordinate, kMaxCoordinate)); };
  return {bound(left), bound(top), bound(right), bound(bottom)};
}

// `outer` less `inset`, never inverted.
inline RECT Deflate(RECT outer, RECT inset) {
  long long left = static_cast<long long>(outer.left) + inset.left;
  long long top = static_cast<long long>(outer.top) + inset.top;
  long long right = std::max<long long>(left, static_cast<long long>(outer.right) - inset.right);
  long long bottom = std::max<long long>(top, static_cast<long long>(outer.bottom) - inset.bottom);
  return MakeRect(left, top, right, bottom);
}

inline long long Width64(RECT rc) { return static_cast<long long>(rc.right) - rc.left; }
inline long long Height64(RECT rc) { return static_cast<long long>(rc.bottom) - rc.top; }

}  // namespace toolkit
