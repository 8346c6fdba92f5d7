#pragma once
// CButtonUI: a single-line label centred both ways, drawn from one state image that holds all state
// pictures side by side.

#include <memory>

#include "toolkit/controls/label.h"

namespace toolkit {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::string_view GetClass() const override { return "Button"; }
  void SetAttribute(std::string_view name, std::string_view value) override;

  // A new button with the same attributes, images, texts and tag, in no container yet.
  std::unique_ptr<CButtonUI> Copy() const;

  const ImageSpec& GetStateImage() const { return state_image_; }
  int GetStateCount() const { return state_count_; }

 protected:
  CButtonUI(const CButtonUI&) = default;

 private:
  ImageSpec state_image_;
  int state_count_ = 1;
};

// Which part of a state image of `count` parts shows a control in `state` (UISTATE_* bits): disabled
// 3 (0 when count < 4), pressed 2 (1 when count is 2), hot 1, otherwise 0; never a part the image lacks.
int StateImagePart(UINT state, int count);

// The source rectangle of `part` in an image of `image_width` x `image_height` cut into `count`
// equal parts side by side.
RECT StateImageSource(int image_width, int image_height, int part, int count);

}  // namespace toolkit
