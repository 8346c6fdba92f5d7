#pragma once
// The markup reader of the skin package: layouts, definition files and language files.
//
// Rules: UTF-8, a leading byte-order mark skipped; "<?...?>" and "<!...->" skipped wherever markup
// may stand; names of letters, digits, "_" and ":"; attribute values in double quotes; the five
// predefined entities replaced in values ("&" before anything else stays as written); an element ends
// with "/>" or an end tag of the same name, anything else is "Unmatched closing tag". Input that ends
// while the root or one of its direct children is still open is accepted as it stands (definition
// files end with "<Windows/>" where the root's end tag belongs). Anything after the root is ignored.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/markup/xml_node.h"

namespace toolkit {

// Elements nested deeper than this are refused, so that no reader of the tree can exhaust the stack.
inline constexpr int kMaxXmlDepth = 200;

struct XmlParseResult {
  std::optional<XmlNode> root;  // empty when the document was refused
  std::string error;            // why it was refused
};

XmlParseResult ParseXml(std::string_view text);

// Replaces the five predefined entities; any other "&" stays as it is.
std::string DecodeXmlEntities(std::string_view raw);

}  // namespace toolkit
