#pragma once
// Attribute application: each control class keeps one table from attribute name to setter and hands
// names it does not know to its base class; a name no table knows is ignored. Layouts written for the
// Windows toolkit also carry attributes that are accepted and ignored here on purpose: "tooltip" (no
// tooltips are shown) and the Window's "linkfontcolor" and "linkhoverfontcolor" (no control draws
// link text).

#include <string_view>
#include <unordered_map>

namespace toolkit {

template <class T>
using AttributeSetter = void (*)(T& target, std::string_view value);

template <class T>
using AttributeTable = std::unordered_map<std::string_view, AttributeSetter<T>>;

// Runs the setter for `name` and returns true, or returns false when the table has none.
template <class T>
bool ApplyFromTable(const AttributeTable<T>& table, T& target, std::string_view name, std::string_view value) {
  auto it = table.find(name);
  if (it == table.end()) return false;
  it->second(target, value);
  return true;
}

}  // namespace toolkit
