#pragma once
// CControlUI: the base of every control of a layout. It holds what all controls share (name, text,
// visibility, input flags, tag, fixed size and position, padding, images) and its rectangle from the
// last layout. Painting and input build on GetState() and the images; they are not done here.

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/layout/control_observer.h"
#include "toolkit/loop/win_types.h"
#include "toolkit/render/image_spec.h"

namespace toolkit {

class CPaintManagerUI;
class CContainerUI;

// Interaction state bits of a control.
enum : UINT {
  UISTATE_FOCUSED = 0x01,
  UISTATE_HOT = 0x02,
  UISTATE_PUSHED = 0x04,
  UISTATE_DISABLED = 0x08,
};

class CControlUI {
 public:
  CControlUI() = default;
  virtual ~CControlUI();
  CControlUI& operator=(const CControlUI&) = delete;

  // The layout element name of the class ("Control", "Label", ...); defaults are looked up by it.
  virtual std::string_view GetClass() const { return "Control"; }

  // Applies one attribute: when the value names a style of the manager, the style's attribute list is
  // applied in its place; otherwise SetAttribute. Unknown names are ignored.
  void ApplyAttribute(std::string_view name, std::string_view value);
  // Applies a name="value" list in order (see ApplyAttribute).
  void ApplyAttributeList(std::string_view list);
  virtual void SetAttribute(std::string_view name, std::string_view value);

  // Links the control (and, for containers, its children) to a manager and a parent.
  virtual void SetOwner(CPaintManagerUI* manager, CContainerUI* parent);
  CPaintManagerUI* GetManager() const { return manager_; }
  CContainerUI* GetParent() const { return parent_; }

  const std::string& GetName() const { return name_; }
  // A control found by its old name is no longer found by it.
  void SetName(std::string_view name);

  // The text as shown: with resource text on, the stored text is an id looked up in the text table.
  std::string GetText() const;
  void SetText(std::string_view text);
  bool IsResourceText() const { return resource_text_; }
  void SetResourceText(bool on);
  // The name assistive technologies read for a control that shows no text (an image-only button);
  // empty: the text is the name.
  const std::string& GetAccessibleName() const { return accessible_name_; }
  void SetAccessibleName(std::string_view name) { accessible_name_ = name; }

  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsEnabled() const { return !(state_ & UISTATE_DISABLED); }
  void SetEnabled(bool enabled) { SetStateFlag(UISTATE_DISABLED, !enabled); }
  bool IsMouseEnabled() const { return mouse_; }
  void SetMouseEnabled(bool on) { mouse_ = on; }
  bool IsKeyboardEnabled() const { return keyboard_; }
  void SetKeyboardEnabled(bool on) { keyboard_ = on; }
  UINT_PTR GetTag() const { return tag_; }
  void SetTag(UINT_PTR tag) { tag_ = tag; }

  // Gives this control the keyboard focus of its manager.
  void SetFocus();
  bool IsFocused() const { return state_ & UISTATE_FOCUSED; }
  UINT GetState() const { return state_; }
  void SetStateFlag(UINT flag, bool on) { state_ = on ? state_ | flag : state_ & ~flag; }

  bool IsFloat() const { return float_; }
  void SetFloat(bool on);
  // Fixed position (x in cx, y in cy) of a floating control, relative to its parent's top-left corner.
  SIZE GetFixedXY() const { return fixed_xy_; }
  void SetFixedXY(SIZE xy);
  // 0: no fixed size. Negative values are ignored.
  int GetFixedWidth() const { return fixed_width_; }
  void SetFixedWidth(int width);
  int GetFixedHeight() const { return fixed_height_; }
  void SetFixedHeight(int height);
  int GetMaxHeight() const { return max_height_; }
  void SetMaxHeight(int height);
  RECT GetPadding() const { return padding_; }
  void SetPadding(RECT padding);

  const ImageSpec& GetBkImage() const { return bk_image_; }
  void SetBkImage(ImageSpec image) { bk_image_ = std::move(image); }
  const ImageSpec& GetForeImage() const { return fore_image_; }
  void SetForeImage(ImageSpec image) { fore_image_ = std::move(image); }

  // The rectangle of the last layout, in client coordinates.
  RECT GetPos() const { return rect_; }
  virtual void SetPos(RECT rect) { rect_ = rect; }
  // The size the control asks for within `available`; 0 on an axis means "no wish" (flexible).
  virtual SIZE EstimateSize(SIZE available);

 protected:
  // A copy has every attribute of the original but no parent, no layout and no interaction state.
  CControlUI(const CControlUI& other);
  void NeedLayout();
  // Tells the manager's observer, if any.
  void Changed(ControlChange change);

 private:
  CPaintManagerUI* manager_ = nullptr;
  CContainerUI* parent_ = nullptr;
  std::string name_;
  std::string text_;
  std::string accessible_name_;
  bool resource_text_ = false;
  bool visible_ = true;
  bool mouse_ = true;
  bool keyboard_ = true;
  bool float_ = false;
  UINT state_ = 0;
  UINT_PTR tag_ = 0;
  SIZE fixed_xy_;
  int fixed_width_ = 0;
  int fixed_height_ = 0;
  int max_height_ = INT_MAX;
  RECT padding_;
  ImageSpec bk_image_;
  ImageSpec fore_image_;
  RECT rect_;
};

}  // namespace toolkit
