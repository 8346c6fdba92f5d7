#pragma once
// CVerticalLayoutUI: stacks its children top to bottom (see LayoutLine).

#include "toolkit/controls/container.h"

namespace toolkit {

class CVerticalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "VerticalLayout"; }

 protected:
  void LayoutChildren(RECT inner) override;
  int ContentHeight(int width) override;
};

}  // namespace toolkit
