/*
 * Looks up an element's attributes and compares names without regard to ASCII case.
 */
#include "toolkit/markup/xml_node.h"

#include <algorithm>

namespace toolkit {

const std::string* XmlNode::Attribute(std::string_view attribute_name) const {
  auto it =
      std::find_if(attributes.rbegin(), attributes.rend(), [&](const auto& a) { return a.first == attribute_name; });
  // The result points into the attributes vector, so it is valid only until that vector changes.
  return it == attributes.rend() ? nullptr : &it->second;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace toolkit
