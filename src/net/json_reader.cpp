/*
 * Parses a text into a document held by the root reader and walks it through child readers that
 * point into that document. Each child also keeps its parent's address and its own name or index,
 * from which Path rebuilds the place when a getter fails. A parent must therefore stay alive and
 * unmoved while its children are in use.
 */
#include "net/json_reader.h"

#include <cstring>

namespace net {
namespace {

// How much of the text from the error offset on a parse error quotes.
constexpr size_t kExcerptLength = 32;

// The text as the parser sees it: everything before the first NUL byte.
std::string UpToNul(const std::string& text) { return std::string(text.c_str()); }

}  // namespace

// The document lives on the heap, so value_ stays valid when the root reader itself is moved.
CJsonReader::CJsonReader(const std::string& text) : document_(std::make_unique<rapidjson::Document>()) {
  const std::string parsed = UpToNul(text);
  // Iterative parsing accepts exactly the same texts as the default recursive parser, but deeply
  // nested input cannot exhaust the stack.
  document_->Parse<rapidjson::kParseIterativeFlag>(parsed.c_str(), parsed.size());
  if (document_->HasParseError()) {
    const size_t offset = document_->GetErrorOffset();
    std::string message = "Parse json string [" + parsed + "] fail. ";
    if (offset < parsed.size()) message += parsed.substr(offset, kExcerptLength);
    document_.reset();
    throw std::runtime_error(message);
  }
  value_ = document_.get();
}

// The name is kept as a pointer, not copied: its characters must outlive the node.
CJsonReader::CJsonReader(CJsonReader* parent, const char* name, int32_t index, const rapidjson::Value* value)
    : parent_(parent), name_(name), index_(index), value_(value) {}

CJsonReader::~CJsonReader() = default;

// Compares length and bytes, so a key holding an escaped NUL does not match the shorter name
// before it.
const rapidjson::Value* CJsonReader::Find(const char* name) const {
  if (name == nullptr) return value_;
  const size_t length = std::strlen(name);
  for (auto it = value_->MemberBegin(); it != value_->MemberEnd(); ++it) {
    const rapidjson::Value& key = it->name;
    if (key.GetStringLength() == length && std::memcmp(key.GetString(), name, length) == 0)
      return it->value.IsNull() ? nullptr : &it->value;
  }
  return nullptr;
}

// For nullptr the copy takes over this node's parent, name and index, so Path gains no extra
// level.
std::optional<CJsonReader> CJsonReader::Member(const char* name) {
  if (name == nullptr) return CJsonReader(parent_, name_, index_, value_);
  const rapidjson::Value* found = Find(name);
  if (found == nullptr) return std::nullopt;
  return CJsonReader(this, name, -1, found);
}

// A negative i turns into a huge unsigned index (-1 into 4294967295) and fails the same range
// check as one past the end.
CJsonReader CJsonReader::Element(int32_t i) {
  if (!value_->IsArray()) throw std::runtime_error("Out of index");
  const rapidjson::Value& element = (*value_)[static_cast<rapidjson::SizeType>(i)];
  return CJsonReader(this, nullptr, i, &element);
}

// The error is rethrown as a new std::runtime_error with the place appended. The getters assign
// out only after the value passed its type check, so a failed read leaves it unchanged.
template <typename Read>
bool CJsonReader::GetWithContext(const char* name, Read read) {
  try {
    const rapidjson::Value* found = Find(name);
    if (found == nullptr) return false;
    read(*found);
    return true;
  } catch (const std::runtime_error& error) {
    const std::string path = Path();
    std::string message = error.what();
    message += "[" + path;
    if (!path.empty()) message += ".";
    if (name != nullptr) message += name;
    message += "]";
    throw std::runtime_error(message);
  }
}

bool CJsonReader::GetString(const char* name, std::string& out) {
  // The text stops at an escaped NUL character, like every other text of the launcher.
  return GetWithContext(name, [&](const rapidjson::Value& v) { out = v.GetString(); });
}

// Integers count as booleans, zero being false and 2 true; a 1.0 or a "true" in quotes raises.
bool CJsonReader::GetBool(const char* name, bool& out) {
  return GetWithContext(name, [&](const rapidjson::Value& v) {
    if (v.IsBool())
      out = v.GetBool();
    else if (v.IsInt64())
      out = v.GetInt64() != 0;
    else
      throw std::runtime_error("wish bool, but not bool or int");
  });
}

// Nothing is converted or clamped: 3000000000 raises here, yet GetUint accepts it.
bool CJsonReader::GetInt(const char* name, int32_t& out) {
  return GetWithContext(name, [&](const rapidjson::Value& v) { out = v.GetInt(); });
}

bool CJsonReader::GetUint(const char* name, uint32_t& out) {
  return GetWithContext(name, [&](const rapidjson::Value& v) { out = v.GetUint(); });
}

// Climbs from this node to the root, putting each piece in front of the text gathered so far.
std::string CJsonReader::Path() const {
  std::string path;
  for (const CJsonReader* node = this; node != nullptr; node = node->parent_) {
    std::string piece;
    if (node->name_ != nullptr) {
      // The root's name is empty, so its direct children take no dot: "[0]", then ".ReleaseNote",
      // then "data" give "data.ReleaseNote[0]".
      const bool has_grandparent = node->parent_ != nullptr && node->parent_->parent_ != nullptr;
      piece = (has_grandparent ? "." : "") + std::string(node->name_);
    } else {
      piece = "[" + std::to_string(node->index_) + "]";
    }
    path.insert(0, piece);
  }
  return path;
}

}  // namespace net
