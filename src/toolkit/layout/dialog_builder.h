#pragma once
// CDialogBuilder: builds a window's control tree from a layout file.
//
// The root element's attributes configure the window (when it is "Window"). Its direct children that
// are definitions ("Include", "Font", "Style", "Default") are processed first, in document order;
// then the controls are built from the same children, depth first, each starting with the default
// attributes of its class and then its own attributes in document order. Unknown elements are
// skipped with their content; an include, font or image that cannot be found is skipped silently.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/controls/control.h"
#include "toolkit/layout/paint_manager.h"
#include "toolkit/markup/xml_node.h"

namespace toolkit {

// Reads a file by name; the resource package by default.
using ResourceReader = std::function<std::optional<std::string>(std::string_view name)>;

// Bounds that keep a hostile layout from building without end: includes nested deeper, files read
// beyond the budget (each repetition of "count" counts) and controls beyond the limit are skipped.
inline constexpr int kMaxIncludeDepth = 8;
inline constexpr int kIncludeBudget = 1024;
inline constexpr int kMaxControls = 10000;

class CDialogBuilder {
 public:
  CDialogBuilder();
  explicit CDialogBuilder(ResourceReader reader) : reader_(std::move(reader)) {}

  // Builds the layout into `manager` (definitions, Window attributes, the tree as its root) and
  // returns the root control; null when the file cannot be read or parsed, or holds no control.
  CControlUI* Create(std::string_view file, CPaintManagerUI& manager);

  // The same from a parsed document.
  CControlUI* Create(const XmlNode& document, CPaintManagerUI& manager);

 private:
  struct Build;
  ResourceReader reader_;
};

// The control of a layout element name (any case), or null for a name that is no control.
std::unique_ptr<CControlUI> CreateControl(std::string_view element_name);

}  // namespace toolkit
