#pragma once
// A thin reader over a parsed JSON document. The root node owns the document; child nodes are
// short-lived views made by Member and Element that must not outlive the root.
//
// Conventions: a JSON null counts as absent; a present value of the wrong kind raises
// std::runtime_error instead of yielding a default; an error raised by a getter carries the place in
// the document at its end, e.g. "IsString()[data.VersionCode]".
//
// A readable record is any type with `void ReadFields(CJsonReader& node)` that reads its keys one by
// one with the getters, ReadObject and ReadArray.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/rapidjson_assert.h"

namespace net {

class CJsonReader {
 public:
  // Parses text up to its first NUL byte; raises std::runtime_error
  // "Parse json string [<text>] fail. <excerpt>" on a parse error, where the excerpt is the 32 bytes
  // of the text from the error offset on (fewer at its end).
  explicit CJsonReader(const std::string& text);

  CJsonReader(const CJsonReader&) = delete;
  CJsonReader& operator=(const CJsonReader&) = delete;
  CJsonReader(CJsonReader&&) = default;
  CJsonReader& operator=(CJsonReader&&) = default;
  ~CJsonReader();

  // name == nullptr: this node's own value. Otherwise the first member of that name whose value is not
  // null, or nullptr. Raises "IsObject()" when this node is not an object.
  const rapidjson::Value* Find(const char* name) const;

  // name == nullptr: a view of this node itself. Otherwise a child node for the member, or nothing when
  // it is absent or null.
  std::optional<CJsonReader> Member(const char* name);

  // The i-th element; raises "Out of index" when this node is not an array and
  // "index < data_.a.size" when i is out of range.
  CJsonReader Element(int32_t i);

  // True when the member is present and not null; false leaves out untouched.
  bool GetString(const char* name, std::string& out);
  bool GetBool(const char* name, bool& out);
  bool GetInt(const char* name, int32_t& out);
  bool GetUint(const char* name, uint32_t& out);

  // Reads the member (or this node, for nullptr) into record. False when absent or null, and when the
  // value is an array of two or more elements (the record is then left untouched).
  template <typename Record>
  bool ReadObject(const char* name, Record& record);

  // Reads the member's elements into list (resized to the element count; a value that is not an array
  // counts as none). False when absent or null, and the list is kept.
  template <typename Record>
  bool ReadArray(const char* name, std::vector<Record>& list);

  // The place of this node: "" for the root, "data", "data.ReleaseNote", "data.ReleaseNote[0]".
  std::string Path() const;

 private:
  CJsonReader(CJsonReader* parent, const char* name, int32_t index, const rapidjson::Value* value);

  // Runs a getter's read, adding this node's path and the name to any error it raises.
  template <typename Read>
  bool GetWithContext(const char* name, Read read);

  CJsonReader* parent_ = nullptr;
  const char* name_ = "";
  int32_t index_ = -1;
  std::unique_ptr<rapidjson::Document> document_;
  const rapidjson::Value* value_ = nullptr;
};

template <typename Record>
bool CJsonReader::ReadObject(const char* name, Record& record) {
  std::optional<CJsonReader> node = Member(name);
  if (!node) return false;
  if (node->value_->IsArray() && node->value_->Size() >= 2) return false;
  record.ReadFields(*node);
  return true;
}

template <typename Record>
bool CJsonReader::ReadArray(const char* name, std::vector<Record>& list) {
  std::optional<CJsonReader> node = Member(name);
  if (!node) return false;
  const rapidjson::SizeType n = node->value_->IsArray() ? node->value_->Size() : 0;
  list.resize(n);
  for (rapidjson::SizeType i = 0; i < n; ++i) node->Element(static_cast<int32_t>(i)).ReadObject(nullptr, list[i]);
  return true;
}

}  // namespace net
