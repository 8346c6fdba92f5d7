#pragma once
// The process-wide text table: text ids mapped to the texts of a language file of the resource
// package. Ids are compared exactly; a later entry replaces an earlier one; nothing is ever removed.

#include <map>
#include <string>
#include <string_view>

#include "toolkit/markup/xml_node.h"

namespace toolkit {

// Reads the language file from the resource package and adds its entries. False when the file
// cannot be read or parsed; nothing is added then.
bool LoadTextTable(std::string_view file_name);

// The text of the id; the id itself when the table lacks it; empty for an empty id.
std::string LookupText(std::string_view id);

// The entries of a parsed language file: every direct child of the root named "Text" (any case) that
// has both an "id" and a "value" attribute (names in any case, the last occurrence counting).
void CollectTextEntries(const XmlNode& root, std::map<std::string, std::string, std::less<>>& table);

}  // namespace toolkit
