#pragma once
// CContainerUI: a control that owns child controls. Children are laid out inside its rectangle less
// its inset (each filling that area here; the layouts replace this), floating children at their
// fixed positions. With a vertical scroll bar, the bar takes the right edge while the content is
// taller than the area.

#include <memory>
#include <string>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/controls/scroll_bar.h"

namespace toolkit {

class CContainerUI : public CControlUI {
 public:
  CContainerUI() = default;
  ~CContainerUI() override;
  std::string_view GetClass() const override { return "Container"; }
  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetOwner(CPaintManagerUI* manager, CContainerUI* parent) override;

  // Adds the control as the last child and returns it (null for a null control).
  CControlUI* Add(std::unique_ptr<CControlUI> control);
  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;

  RECT GetInset() const { return inset_; }
  void SetInset(RECT inset);
  // Creates the vertical scroll bar (with the window's "VScrollBar" defaults) or removes it.
  void EnableScrollBar(bool vertical);
  CScrollBarUI* GetVerticalScrollBar() const { return vscroll_.get(); }

  void SetPos(RECT rect) override;

 protected:
  // Places the non-floating visible children inside `inner`.
  virtual void LayoutChildren(RECT inner);
  // Height of the content when laid out `width` pixels wide.
  virtual int ContentHeight(int width);

 private:
  void PlaceFloat(CControlUI& child);

  std::vector<std::unique_ptr<CControlUI>> items_;
  RECT inset_;
  std::unique_ptr<CScrollBarUI> vscroll_;
  std::string vscroll_style_;
};

}  // namespace toolkit
