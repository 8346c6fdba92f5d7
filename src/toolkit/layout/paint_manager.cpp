/*
 * Keeps the state that the layout of one window reads, and answers lookups in it. Attaching a tree
 * links it to the manager, indexes its names and marks layout as needed; Layout then hands the
 * client rectangle to the root. A font or class list missing from the window's own tables falls
 * back to a default font or a process-wide list. The name index and the focus are plain pointers,
 * so controls must report renames and their own death.
 */
#include "toolkit/layout/paint_manager.h"

#include <mutex>

#include "toolkit/controls/attribute_table.h"
#include "toolkit/controls/container.h"
#include "toolkit/layout/geometry.h"
#include "toolkit/layout/value_parse.h"

namespace toolkit {
namespace {

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Default attribute lists marked shared serve every window of the process.
std::mutex shared_defaults_mutex;
// Callers must hold shared_defaults_mutex for as long as they use the map or its iterators.
std::map<std::string, std::string, std::less<>>& SharedDefaults() {
  static std::map<std::string, std::string, std::less<>> defaults;
  return defaults;
}

void SetColor(CPaintManagerUI& m, void (CPaintManagerUI::*setter)(std::uint32_t), std::string_view v) {
  // An unreadable colour leaves the current one in place.
  if (auto colour = ParseColor(v)) (m.*setter)(*colour);
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  // The tree goes while the manager is still whole: dying controls report to it.
  root_.reset();
}

int CPaintManagerUI::LineHeight(int font_id) { return measurer_ ? measurer_->LineHeight(GetFont(font_id)) : 0; }

int CPaintManagerUI::TextWidth(int font_id, std::string_view text) {
  return measurer_ ? measurer_->TextWidth(GetFont(font_id), text) : 0;
}

int CPaintManagerUI::WrappedHeight(int font_id, std::string_view text, int width) {
  return measurer_ ? measurer_->WrappedHeight(GetFont(font_id), text, width) : 0;
}

void CPaintManagerUI::AttachRoot(std::unique_ptr<CControlUI> root) {
  // The old tree dies in this assignment, so the index and focus are cleared after it, dropping
  // whatever still points into that tree.
  root_ = std::move(root);
  names_.clear();
  focus_ = nullptr;
  if (root_) {
    root_->SetOwner(this, nullptr);
    RegisterSubtree(root_.get());
  }
  NeedLayout();
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  auto it = names_.find(name);
  return it == names_.end() ? nullptr : it->second;
}

void CPaintManagerUI::Layout(SIZE client) {
  if (root_) root_->SetPos(MakeRect(0, 0, client.cx, client.cy));
  // Cleared after the pass, so a NeedLayout raised while the root is being placed does not ask for
  // another one.
  layout_needed_ = false;
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
  if (focus_ == control) return;
  CControlUI* old = focus_;
  if (focus_) focus_->SetStateFlag(UISTATE_FOCUSED, false);
  focus_ = control;
  if (focus_) focus_->SetStateFlag(UISTATE_FOCUSED, true);
  // Told last, when both state flags and focus_ already agree; either control may be null.
  if (observer_) observer_->OnFocusChanged(old, focus_);
}

void CPaintManagerUI::SetWindowAttribute(std::string_view name, std::string_view value) {
  static const AttributeTable<CPaintManagerUI> table{
      {"size", [](CPaintManagerUI& m, std::string_view v) { m.init_size_ = ParseSize(v); }},
      {"caption", [](CPaintManagerUI& m, std::string_view v) { m.caption_ = ParseRect(v); }},
      {"bktrans", [](CPaintManagerUI& m, std::string_view v) { m.layered_ = ParseBool(v); }},
      {"accrole", [](CPaintManagerUI& m, std::string_view v) { m.accessible_role_ = v; }},
      {"defaultfontcolor",
       [](CPaintManagerUI& m, std::string_view v) { SetColor(m, &CPaintManagerUI::SetDefaultFontColor, v); }},
      {"disabledfontcolor",
       [](CPaintManagerUI& m, std::string_view v) { SetColor(m, &CPaintManagerUI::SetDefaultDisabledColor, v); }},
  };
  ApplyFromTable(table, *this, name, value);
}

void CPaintManagerUI::AddFont(int id, const FontSpec& font, bool is_default) {
  fonts_.insert_or_assign(id, font);
  // A copy, not a link to the id: if font 1 is added as the default and then redefined without
  // is_default, GetFont(1) gives the new font, while an undefined id still gives the old one.
  if (is_default) default_font_ = font;
}

const FontSpec& CPaintManagerUI::GetFont(int id) const {
  auto it = fonts_.find(id);
  return it == fonts_.end() ? default_font_ : it->second;
}

void CPaintManagerUI::AddStyle(std::string_view name, std::string_view attributes) {
  // An unnamed style would capture every empty attribute value.
  if (!name.empty()) styles_.insert_or_assign(std::string(name), std::string(attributes));
}

std::optional<std::string> CPaintManagerUI::GetStyle(std::string_view name) const {
  auto it = styles_.find(name);
  if (it == styles_.end()) return std::nullopt;
  return it->second;
}

void CPaintManagerUI::AddDefaultAttributeList(std::string_view class_name, std::string_view attributes, bool shared) {
  if (shared) {
    std::lock_guard lock(shared_defaults_mutex);
    SharedDefaults().insert_or_assign(LowerCase(class_name), std::string(attributes));
  } else {
    defaults_.insert_or_assign(LowerCase(class_name), std::string(attributes));
  }
}

std::optional<std::string> CPaintManagerUI::GetDefaultAttributeList(std::string_view class_name) const {
  std::string key = LowerCase(class_name);
  // The window's own list replaces the shared one outright; the two are not merged.
  if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  std::lock_guard lock(shared_defaults_mutex);
  // The string is copied out before the lock is released, because another window's thread may
  // replace the entry right after.
  if (auto it = SharedDefaults().find(key); it != SharedDefaults().end()) return it->second;
  return std::nullopt;
}

void CPaintManagerUI::RegisterSubtree(CControlUI* control) {
  // try_emplace keeps an existing entry, and a parent registers before its children, so the first
  // of several namesakes in tree order wins.
  if (!control->GetName().empty()) names_.try_emplace(control->GetName(), control);
  if (auto* container = dynamic_cast<CContainerUI*>(control))
    for (int i = 0; i < container->GetCount(); ++i) RegisterSubtree(container->GetItemAt(i));
}

void CPaintManagerUI::ReleaseControl(CControlUI* control) {
  // Focus is dropped without clearing the control's flag or telling the observer, unlike SetFocus.
  if (focus_ == control) focus_ = nullptr;
  ForgetName(control);
}

void CPaintManagerUI::ForgetName(CControlUI* control) {
  auto it = names_.find(control->GetName());
  // The entry may belong to a namesake registered earlier, which must stay findable. The lookup
  // uses the current name, so a rename has to call this before changing it.
  if (it != names_.end() && it->second == control) names_.erase(it);
}

}  // namespace toolkit
