/*
 * Measures the visible, non-floating children of a container into slots and places them one after
 * the other along one axis. Measure fills the slots in child order, and both LineLength and
 * LayoutLine start from it, so the reported length and the placement follow the same rules. Axis
 * swaps the roles of width and height, which lets one loop serve both directions.
 */
#include "toolkit/controls/line_layout.h"

#include <algorithm>
#include <vector>

#include "toolkit/layout/geometry.h"

namespace toolkit {
namespace {

struct Slot {
  CControlUI* control;
  long long length;  // along the axis; 0: flexible
  long long before, after, cross_before, cross_after;
};

// Along-axis and cross-axis views of the same values.
struct Axis {
  bool horizontal;
  long long Along(SIZE s) const { return horizontal ? s.cx : s.cy; }
  long long FixedAcross(const CControlUI& c) const { return horizontal ? c.GetFixedHeight() : c.GetFixedWidth(); }
  // The maximum height bounds whichever axis is vertical.
  long long CapAlong(const CControlUI& c, long long v) const {
    return horizontal ? v : std::min<long long>(v, c.GetMaxHeight());
  }
  long long CapAcross(const CControlUI& c, long long v) const {
    return horizontal ? std::min<long long>(v, c.GetMaxHeight()) : v;
  }
};

std::vector<Slot> Measure(CContainerUI& container, SIZE available, Axis axis) {
  std::vector<Slot> slots;
  for (int i = 0; i < container.GetCount(); ++i) {
    CControlUI* child = container.GetItemAt(i);
    if (!child->IsVisible() || child->IsFloat()) continue;
    RECT p = child->GetPadding();
    // A negative estimate counts as 0, and a length of 0 is what later marks the child as
    // flexible.
    long long length = axis.CapAlong(*child, std::max<long long>(0, axis.Along(child->EstimateSize(available))));
    slots.push_back(axis.horizontal ? Slot{child, length, p.left, p.right, p.top, p.bottom}
                                    : Slot{child, length, p.top, p.bottom, p.left, p.right});
  }
  return slots;
}

}  // namespace

long long LineLength(CContainerUI& container, SIZE available, LineAxis axis) {
  long long total = 0;
  // Flexible children have length 0 here, so they add just their paddings.
  for (const Slot& s : Measure(container, available, {axis == LineAxis::Horizontal}))
    total += s.length + s.before + s.after;
  return total;
}

void LayoutLine(CContainerUI& container, RECT inner, LineAxis line_axis) {
  Axis axis{line_axis == LineAxis::Horizontal};
  SIZE available{inner.Width(), inner.Height()};
  std::vector<Slot> slots = Measure(container, available, axis);

  long long used = 0;
  long long flexible = 0;
  for (const Slot& s : slots) {
    used += s.length + s.before + s.after;
    if (s.length == 0) ++flexible;
  }
  long long room_along = axis.horizontal ? Width64(inner) : Height64(inner);
  long long room_across = axis.horizontal ? Height64(inner) : Width64(inner);
  // When the slots ask for more than there is, flexible children get 0 and the others run past the
  // end of `inner`.
  long long remain = std::max<long long>(0, room_along - used);
  long long share = flexible > 0 ? remain / flexible : 0;

  long long pos = axis.horizontal ? inner.left : inner.top;
  long long cross_origin = axis.horizontal ? inner.top : inner.left;
  long long flexible_seen = 0;
  for (const Slot& s : slots) {
    long long length = s.length;
    if (length == 0) {
      ++flexible_seen;
      // Room of 100 for three flexible children gives a share of 33; the last takes 100 - 33 * 2 =
      // 34, so the division loses no pixel. What a maximum height cuts off is not handed to the
      // others.
      length = axis.CapAlong(*s.control, flexible_seen == flexible ? remain - share * (flexible - 1) : share);
    }
    long long fits = std::max<long long>(0, room_across - s.cross_before - s.cross_after);
    long long fixed = axis.FixedAcross(*s.control);
    // In a room of 50 a fixed 80 becomes 50, and no fixed size takes all 50. The maximum height is
    // applied last, so it wins over both.
    long long across = axis.CapAcross(*s.control, fixed > 0 ? std::min(fixed, fits) : fits);
    long long cross = cross_origin + s.cross_before;
    pos += s.before;
    s.control->SetPos(axis.horizontal ? MakeRect(pos, cross, pos + length, cross + across)
                                      : MakeRect(cross, pos, cross + across, pos + length));
    pos += length + s.after;
  }
}

}  // namespace toolkit
