/*
 * Turns markup text into a tree of XmlNode in one forward pass, without recursion. Run looks at
 * what stands at pos_ and hands tags to StartTag and EndTag, while open_ holds the chain of
 * elements still open, outermost first. Open pushes an element once its start tag is complete;
 * Close pops the innermost one into its parent's children, or into root_ when no parent is left,
 * which ends the loop. A step that fails leaves its message in error_ and returns false, and Run
 * then returns that message without a root.
 */
#include "toolkit/markup/xml_reader.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace toolkit {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 on are the parts of non-ASCII letters in UTF-8.
bool IsNameChar(char c) {
  // A plain char may be signed, which would make the bytes from 0x80 on negative and fail the last
  // test below.
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == ':' ||
         u >= 0x80;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }

  XmlParseResult Run() {
    while (pos_ < text_.size() && !root_) {
      if (text_[pos_] != '<') {
        // With no further "<", find gives npos and min turns it into the end of the text, which
        // ends the loop.
        pos_ = std::min(text_.find('<', pos_), text_.size());  // text content is not kept
      } else if (Next("<?")) {
        SkipTo("?>", 2);
      } else if (Next("<!")) {
        SkipTo("->", 2);
      } else if (Next("</")) {
        if (!EndTag()) return Refuse();
      } else if (!StartTag()) {
        return Refuse();
      }
    }
    if (root_) return {std::move(root_), {}};
    if (open_.empty()) return Fail("No root element");
    // Two open elements are the root and one direct child: "<a><b>" is accepted as a with child b,
    // "<a><b><c>" is refused.
    if (open_.size() > 2) return Fail("Unexpected end of input");
    while (!open_.empty()) Close();  // the lenient end: root or a direct child still open
    return {std::move(root_), {}};
  }

 private:
  bool Next(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  // Moves past the next `end`, or to the end of the input when it never comes.
  void SkipTo(std::string_view end, size_t skip_first) {
    size_t at = text_.find(end, pos_ + skip_first);
    pos_ = at == std::string_view::npos ? text_.size() : at + end.size();
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::string_view Name() {
    size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  bool EndTag() {
    pos_ += 2;
    std::string_view name = Name();
    SkipBlanks();
    // Only a missing end tag is forgiven at the end of input; one that is cut off, as in "<a></a",
    // is refused.
    if (pos_ >= text_.size()) return Error("Unexpected end of input");
    if (text_[pos_] != '>' || open_.empty() || open_.back().name != name) return Error("Unmatched closing tag");
    ++pos_;
    Close();
    return true;
  }

  bool StartTag() {
    ++pos_;
    XmlNode node;
    node.name = Name();
    if (node.name.empty()) return Error("Expected element name");
    for (;;) {
      SkipBlanks();
      if (pos_ >= text_.size()) return Error("Unexpected end of input");
      if (Next("/>")) {
        pos_ += 2;
        // A self-closed element goes through open_ too, so the depth limit and the attachment to
        // its parent work as for a pair of tags.
        return Open(std::move(node)) && (Close(), true);
      }
      if (text_[pos_] == '>') {
        ++pos_;
        return Open(std::move(node));
      }
      std::string_view attribute = Name();
      if (attribute.empty()) return Error("Expected attribute name");
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '=') return Error("Expected '=' after attribute name");
      ++pos_;
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Error("Attribute value must be in double quotes");
      size_t end = text_.find('"', pos_ + 1);
      if (end == std::string_view::npos) return Error("Unterminated attribute value");
      // The closing quote is found in the raw text before entities are decoded, so "&quot;" inside
      // a value does not end it.
      node.attributes.emplace_back(std::string(attribute), DecodeXmlEntities(text_.substr(pos_ + 1, end - pos_ - 1)));
      pos_ = end + 1;
    }
  }

  bool Open(XmlNode node) {
    // Checked before the push: with 200 elements open, the next one is refused, even a self-closed
    // one.
    if (open_.size() >= static_cast<size_t>(kMaxXmlDepth)) return Error("Elements nested too deeply");
    open_.push_back(std::move(node));
    return true;
  }

  void Close() {
    // Taken out before the pop, after which back() is the parent.
    XmlNode done = std::move(open_.back());
    open_.pop_back();
    if (open_.empty())
      root_ = std::move(done);
    else
      open_.back().children.push_back(std::move(done));
  }

  bool Error(const char* message) {
    error_ = message;
    return false;
  }
  XmlParseResult Refuse() { return {std::nullopt, std::move(error_)}; }
  static XmlParseResult Fail(const char* message) { return {std::nullopt, message}; }

  // A view of the caller's text, which must outlive the reader; the nodes hold their own copies.
  std::string_view text_;
  size_t pos_ = 0;
  std::vector<XmlNode> open_;
  std::optional<XmlNode> root_;
  std::string error_;
};

}  // namespace

XmlParseResult ParseXml(std::string_view text) { return Reader(text).Run(); }

std::string DecodeXmlEntities(std::string_view raw) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
      {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
  std::string out;
  out.reserve(raw.size());
  // One pass that never looks again at what it wrote, so "&amp;lt;" becomes "&lt;" and not "<".
  for (size_t i = 0; i < raw.size();) {
    bool replaced = false;
    if (raw[i] == '&') {
      for (const auto& [entity, ch] : kEntities) {
        if (raw.substr(i).starts_with(entity)) {
          out += ch;
          i += entity.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += raw[i++];
  }
  return out;
}

}  // namespace toolkit
