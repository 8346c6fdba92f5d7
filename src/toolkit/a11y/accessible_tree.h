#pragma once
// What assistive technologies see of a window's control tree: pure functions of the tree.
//
// A window shows its text controls, buttons, progress bars and rich edits as its children, in tree
// order, while they are visible with every ancestor; layout containers and spacers are left out, so a
// screen reader walks a flat list of what a user can read and press. A control is addressed by its
// path of child indices from the window's root, which stays valid as long as the tree only grows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/controls/control.h"

namespace toolkit::a11y {

// AT-SPI 2 role numbers (org.a11y.atspi.Accessible.GetRole).
enum class Role : std::uint32_t {
  kAlert = 2,
  kDialog = 16,
  kFrame = 23,
  kLabel = 29,
  kProgressBar = 42,
  kPushButton = 43,
  kText = 61,
  kApplication = 75,
};

// AT-SPI 2 state bits (org.a11y.atspi.Accessible.GetState, as a 64-bit set).
enum State : std::uint64_t {
  kActive = 1ull << 1,
  kEnabled = 1ull << 8,
  kFocusable = 1ull << 11,
  kFocused = 1ull << 12,
  kMultiLine = 1ull << 17,
  kSensitive = 1ull << 24,
  kShowing = 1ull << 25,
  kSingleLine = 1ull << 26,
  kVisible = 1ull << 30,
  kReadOnly = 1ull << 43,
};

// The role of a control, or none when the control is not shown to assistive technologies.
std::optional<Role> RoleOf(const CControlUI& control);
// The role of a window from its layout's accrole ("alert", "dialog", else a frame).
Role WindowRole(const std::string& accrole);

// The accessible name: the accname attribute, else the text as shown (none for a rich edit, whose
// text is its content).
std::string NameOf(const CControlUI& control);
// The text a control offers through the Text interface (labels and rich edits), else none.
std::optional<std::string> TextOf(const CControlUI& control);
std::uint64_t StatesOf(const CControlUI& control);

// Visible with every ancestor.
bool IsShowing(const CControlUI& control);
// The controls a window shows as its children, in tree order: those below `root` that are visible up to
// it (the root's own visibility aside).
std::vector<CControlUI*> ExposedControls(CControlUI* root);
// How many exposed controls come before `control` in tree order: its index among the window's children
// while it shows, and the index it had once it is hidden.
int ExposedIndex(CControlUI* root, const CControlUI& control);

// The path of child indices from the root to the control (empty for the root itself).
std::vector<int> PathOf(const CControlUI& control);
CControlUI* ControlAt(CControlUI* root, const std::vector<int>& path);

}  // namespace toolkit::a11y
