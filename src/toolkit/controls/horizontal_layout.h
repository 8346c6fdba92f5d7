#pragma once
// CHorizontalLayoutUI: stacks its children left to right (see LayoutLine).

#include "toolkit/controls/container.h"

namespace toolkit {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::string_view GetClass() const override { return "HorizontalLayout"; }

 protected:
  void LayoutChildren(RECT inner) override;
};

}  // namespace toolkit
