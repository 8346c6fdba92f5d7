/*
 * Builds a control tree from an XML document and hands it to a paint manager. Create makes two
 * passes: Definitions registers fonts, styles and default attribute lists, then Controls creates
 * the elements, so a control can use a top-level definition written further down. Both passes
 * share one Build, which caches included files and counts controls and includes against fixed
 * limits. An Include is expanded in place, as if the file's children stood there.
 */
#include "toolkit/layout/dialog_builder.h"

#include <map>
#include <memory>
#include <utility>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/horizontal_layout.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/controls/text.h"
#include "toolkit/controls/vertical_layout.h"
#include "toolkit/layout/value_parse.h"
#include "toolkit/markup/xml_reader.h"
#include "toolkit/resource/resource_package.h"

namespace toolkit {
namespace {

// Face names are kept to 31 characters (UTF-8 aware).
constexpr size_t kMaxFaceChars = 31;

// Cuts before the first byte of the character that would exceed the limit, so no multi-byte
// character is split.
std::string TruncateChars(std::string_view text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte letter
    // counts once.
    bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && ++chars > max_chars) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string_view AttributeOr(const XmlNode& node, std::string_view name, std::string_view fallback) {
  const std::string* value = node.Attribute(name);
  return value ? std::string_view(*value) : fallback;
}

bool IsDefinition(const XmlNode& node) {
  return EqualsNoCase(node.name, "Include") || EqualsNoCase(node.name, "Font") || EqualsNoCase(node.name, "Style") ||
         EqualsNoCase(node.name, "Default");
}

void AddFont(const XmlNode& node, CPaintManagerUI& manager) {
  const std::string* id = node.Attribute("id");
  // Negative ids are refused; TextStyle uses -1 to mean the default font.
  if (!id || ParseInt(*id) < 0) return;
  FontSpec font;
  font.face = TruncateChars(AttributeOr(node, "name", ""), kMaxFaceChars);
  // A missing or non-positive size keeps the default of FontSpec.
  if (const std::string* size = node.Attribute("size"); size && ParseInt(*size) > 0) font.size = ParseInt(*size);
  font.bold = ParseBool(AttributeOr(node, "bold", ""));
  font.underline = ParseBool(AttributeOr(node, "underline", ""));
  font.italic = ParseBool(AttributeOr(node, "italic", ""));
  manager.AddFont(ParseInt(*id), font, ParseBool(AttributeOr(node, "default", "")));
}

}  // namespace

std::unique_ptr<CControlUI> CreateControl(std::string_view element_name) {
  using Factory = std::unique_ptr<CControlUI> (*)();
  static const std::pair<std::string_view, Factory> kControls[] = {
      {"VerticalLayout", [] { return std::unique_ptr<CControlUI>(new CVerticalLayoutUI); }},
      {"HorizontalLayout", [] { return std::unique_ptr<CControlUI>(new CHorizontalLayoutUI); }},
      {"Control", [] { return std::make_unique<CControlUI>(); }},
      {"Label", [] { return std::unique_ptr<CControlUI>(new CLabelUI); }},
      {"Text", [] { return std::unique_ptr<CControlUI>(new CTextUI); }},
      {"Button", [] { return std::unique_ptr<CControlUI>(new CButtonUI); }},
      {"Progress", [] { return std::unique_ptr<CControlUI>(new CProgressUI); }},
      {"RichEdit", [] { return std::unique_ptr<CControlUI>(new CRichEditUI); }},
  };
  // Names match without regard to case. An unknown one gives null, and Controls then skips that
  // element together with its children.
  for (const auto& [name, factory] : kControls)
    if (EqualsNoCase(name, element_name)) return factory();
  return nullptr;
}

struct CDialogBuilder::Build {
  const ResourceReader& reader;
  CPaintManagerUI& manager;
  int controls = 0;
  int include_budget = kIncludeBudget;
  // A failed read or parse is stored as an empty optional, so it is not tried again. Pointers to
  // the stored roots stay valid while nested includes add entries, because std::map does not move
  // its elements.
  std::map<std::string, std::optional<XmlNode>, std::less<>> included;

  // The parsed root of an included file (read once per build), spending one unit of the budget; null
  // when it cannot be read or parsed, or when the depth or the budget is exhausted.
  const XmlNode* Included(const XmlNode& include, int depth) {
    if (depth >= kMaxIncludeDepth || include_budget <= 0) return nullptr;
    // Cached files cost a unit too, so the budget bounds repeated expansion and not just reading.
    --include_budget;
    std::string_view source = AttributeOr(include, "source", "");
    auto it = included.find(source);
    if (it == included.end()) {
      std::optional<XmlNode> root;
      if (std::optional<std::string> bytes = reader ? reader(source) : std::nullopt) root = ParseXml(*bytes).root;
      it = included.emplace(std::string(source), std::move(root)).first;
    }
    return it->second ? &*it->second : nullptr;
  }

  void Definitions(const XmlNode& parent, int depth) {
    for (const XmlNode& node : parent.children) {
      if (EqualsNoCase(node.name, "Include")) {
        // Definitions replace by name, so reading the file once is the same as reading it `count` times.
        if (ParseInt(AttributeOr(node, "count", "1")) <= 0) continue;
        // The depth grows with each nested file, which ends the recursion of a file that includes
        // itself.
        if (const XmlNode* file = Included(node, depth)) Definitions(*file, depth + 1);
      } else if (EqualsNoCase(node.name, "Font")) {
        AddFont(node, manager);
      } else if (EqualsNoCase(node.name, "Style")) {
        manager.AddStyle(AttributeOr(node, "name", ""), AttributeOr(node, "value", ""));
      } else if (EqualsNoCase(node.name, "Default")) {
        manager.AddDefaultAttributeList(AttributeOr(node, "name", ""), AttributeOr(node, "value", ""),
                                        ParseBool(AttributeOr(node, "shared", "")));
      }
    }
  }

  // Builds the control children of `parent` into `container`, or, at the top (container null), the
  // first one into `root`. `top` says whether the definitions of includes were already read.
  void Controls(const XmlNode& parent, CContainerUI* container, std::unique_ptr<CControlUI>* root, int depth,
                bool top) {
    for (const XmlNode& node : parent.children) {
      if (controls >= kMaxControls) return;
      if (EqualsNoCase(node.name, "Include")) {
        int count = ParseInt(AttributeOr(node, "count", "1"));
        for (int i = 0; i < count && controls < kMaxControls; ++i) {
          const XmlNode* file = Included(node, depth);
          // None of the reasons for a null clears up on a later repeat, so the remaining ones are
          // dropped.
          if (!file) break;
          // The first pass does not look inside controls, so a file included there has its
          // definitions read here, before its controls are built and once for all repeats.
          if (!top && i == 0) Definitions(*file, depth + 1);
          Controls(*file, container, root, depth + 1, top);
        }
        continue;
      }
      if (IsDefinition(node)) continue;
      std::unique_ptr<CControlUI> control = CreateControl(node.name);
      if (!control) continue;
      ++controls;
      // The owner comes first, so that attributes are applied to a control that has already been
      // given its manager.
      control->SetOwner(&manager, container);
      if (std::optional<std::string> defaults = manager.GetDefaultAttributeList(control->GetClass()))
        control->ApplyAttributeList(*defaults);
      // The element's own attributes follow the class defaults, so they have the last word.
      for (const auto& [name, value] : node.attributes) control->ApplyAttribute(name, value);
      // The subtree is built before the control joins its parent, and its children go to `inner`,
      // so no root is passed down.
      if (auto* inner = dynamic_cast<CContainerUI*>(control.get())) Controls(node, inner, nullptr, depth, false);
      // At the top the first control becomes the root; later ones are built and counted, then
      // destroyed at the end of the loop body.
      if (container)
        container->Add(std::move(control));
      else if (root && !*root)
        *root = std::move(control);
    }
  }
};

CDialogBuilder::CDialogBuilder() : reader_(LoadResource) {}

CControlUI* CDialogBuilder::Create(std::string_view file, CPaintManagerUI& manager) {
  std::optional<std::string> bytes = reader_ ? reader_(file) : std::nullopt;
  if (!bytes) return nullptr;
  XmlParseResult parsed = ParseXml(*bytes);
  if (!parsed.root) return nullptr;
  return Create(*parsed.root, manager);
}

CControlUI* CDialogBuilder::Create(const XmlNode& document, CPaintManagerUI& manager) {
  if (EqualsNoCase(document.name, "Window"))
    for (const auto& [name, value] : document.attributes) manager.SetWindowAttribute(name, value);
  // The counters and the file cache start afresh for each document.
  Build build{reader_, manager, 0, kIncludeBudget, {}};
  build.Definitions(document, 0);
  std::unique_ptr<CControlUI> root;
  build.Controls(document, nullptr, &root, 0, true);
  // Window attributes and definitions stay in the manager even when no control was found.
  if (!root) return nullptr;
  // Ownership passes to the manager, so the caller gets a plain pointer that it must not delete.
  manager.AttachRoot(std::move(root));
  return manager.GetRoot();
}

}  // namespace toolkit
