#pragma once
// CPaintManagerUI: the toolkit side of one window. It owns the window's control tree and everything
// the layout of that tree reads: the Window attributes, the font table and default font, the default
// text colours, the styles and per-class default attributes, the name index, and the keyboard focus.
// Layout(client) sets every control's rectangle without any display.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/layout/control_observer.h"
#include "toolkit/layout/text_measure.h"
#include "toolkit/loop/win_types.h"

namespace toolkit {

// The manager holds the tree's controls by pointer only: users of the controls include their headers.
class CControlUI;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // Text sizes come from this measurer (borrowed); without one every text measures 0.
  void SetTextMeasurer(ITextMeasurer* measurer) { measurer_ = measurer; }
  int LineHeight(int font_id);
  int TextWidth(int font_id, std::string_view text);
  int WrappedHeight(int font_id, std::string_view text, int width);

  // Takes the tree, links it to this manager and indexes its names.
  void AttachRoot(std::unique_ptr<CControlUI> root);
  CControlUI* GetRoot() const { return root_.get(); }
  // The first control of that name (compared exactly) in tree order, or null.
  CControlUI* FindControl(std::string_view name) const;

  // The root fills the client area; every visible control gets its rectangle.
  void Layout(SIZE client);
  bool IsLayoutNeeded() const { return layout_needed_; }
  void NeedLayout() { layout_needed_ = true; }

  void SetFocus(CControlUI* control);
  CControlUI* GetFocus() const { return focus_; }

  // The observer (borrowed) of this tree's changes; null: none.
  void SetObserver(IControlObserver* observer) { observer_ = observer; }
  void ControlChanged(CControlUI& control, ControlChange change) {
    if (observer_) observer_->OnControlChanged(control, change);
  }

  // Window attributes: size, caption, bktrans, the default colours and accrole (what the window is to
  // assistive technologies: "alert", "dialog", else a frame); others are ignored (see
  // controls/attribute_table.h).
  void SetWindowAttribute(std::string_view name, std::string_view value);
  SIZE GetInitSize() const { return init_size_; }
  RECT GetCaptionRect() const { return caption_; }
  bool IsLayered() const { return layered_; }
  const std::string& GetAccessibleRole() const { return accessible_role_; }

  // Default colours (ARGB) for text that sets none.
  std::uint32_t GetDefaultFontColor() const { return default_font_color_; }
  void SetDefaultFontColor(std::uint32_t argb) { default_font_color_ = argb; }
  std::uint32_t GetDefaultDisabledColor() const { return default_disabled_color_; }
  void SetDefaultDisabledColor(std::uint32_t argb) { default_disabled_color_ = argb; }

  // Fonts: id -> spec; the default font serves every id that is not defined (and id -1).
  void SetDefaultFont(const FontSpec& font) { default_font_ = font; }
  const FontSpec& GetDefaultFontInfo() const { return default_font_; }
  void AddFont(int id, const FontSpec& font, bool is_default);
  const FontSpec& GetFont(int id) const;

  void AddStyle(std::string_view name, std::string_view attributes);
  std::optional<std::string> GetStyle(std::string_view name) const;

  // Default attribute lists by control class name (any case). Shared lists serve every window; a
  // window's own list comes first.
  void AddDefaultAttributeList(std::string_view class_name, std::string_view attributes, bool shared);
  std::optional<std::string> GetDefaultAttributeList(std::string_view class_name) const;

  // Called by containers for controls added after the tree was attached, by controls about to be
  // renamed, and by dying controls.
  void RegisterSubtree(CControlUI* control);
  void ForgetName(CControlUI* control);
  void ReleaseControl(CControlUI* control);

 private:
  ITextMeasurer* measurer_ = nullptr;
  std::unique_ptr<CControlUI> root_;
  std::map<std::string, CControlUI*, std::less<>> names_;
  CControlUI* focus_ = nullptr;
  IControlObserver* observer_ = nullptr;
  bool layout_needed_ = true;

  SIZE init_size_;
  RECT caption_;
  bool layered_ = false;
  std::string accessible_role_;
  std::uint32_t default_font_color_ = 0xFF000000;
  std::uint32_t default_disabled_color_ = 0xFFA7A6AA;

  FontSpec default_font_;
  std::map<int, FontSpec> fonts_;
  std::map<std::string, std::string, std::less<>> styles_;
  std::map<std::string, std::string, std::less<>> defaults_;
};

}  // namespace toolkit
