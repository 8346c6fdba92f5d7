/*
 * Fills one map for the whole process from XML files of the resource package and answers lookups
 * in it. LoadTextTable reads and parses before it takes the mutex, so lookups wait only while the
 * entries are merged.
 */
#include "toolkit/resource/text_table.h"

#include <mutex>

#include "toolkit/markup/xml_reader.h"
#include "toolkit/resource/resource_package.h"

namespace toolkit {
namespace {

std::mutex table_mutex;
std::map<std::string, std::string, std::less<>>& Table() {
  static std::map<std::string, std::string, std::less<>> table;
  return table;
}

}  // namespace

// Takes no lock itself; LoadTextTable holds the mutex when it passes the shared table.
void CollectTextEntries(const XmlNode& root, std::map<std::string, std::string, std::less<>>& table) {
  for (const XmlNode& child : root.children) {
    if (!EqualsNoCase(child.name, "Text")) continue;
    const std::string* id = nullptr;
    const std::string* value = nullptr;
    for (const auto& [name, text] : child.attributes) {
      if (EqualsNoCase(name, "id"))
        id = &text;
      else if (EqualsNoCase(name, "value"))
        value = &text;
    }
    if (id && value) table.insert_or_assign(*id, *value);
  }
}

bool LoadTextTable(std::string_view file_name) {
  std::optional<std::string> bytes = LoadResource(file_name);
  if (!bytes) return false;
  XmlParseResult parsed = ParseXml(*bytes);
  if (!parsed.root) return false;
  std::lock_guard lock(table_mutex);
  CollectTextEntries(*parsed.root, Table());
  return true;
}

std::string LookupText(std::string_view id) {
  if (id.empty()) return {};
  std::lock_guard lock(table_mutex);
  auto it = Table().find(id);
  // The text is returned as a copy made under the lock, since a later load may replace the stored
  // string.
  return it == Table().end() ? std::string(id) : it->second;
}

}  // namespace toolkit
