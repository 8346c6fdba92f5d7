#pragma once
// One element of a parsed markup document: its name, its attributes in document order (duplicates
// kept, so that callers decide which one wins) and its child elements. Text content is not kept:
// nothing that reads these documents uses it.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;

  // The value of the last attribute of that name (exact match), or null.
  const std::string* Attribute(std::string_view attribute_name) const;
};

// ASCII case-insensitive comparison, as element names are matched.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace toolkit
