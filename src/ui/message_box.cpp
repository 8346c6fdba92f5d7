/*
 * Builds a modal box whose buttons come from a table indexed by kind, and returns the tag of the
 * button that closed it. ShowMessageBox creates the window; Setup fills in the texts, then applies
 * the table row and then positions whatever buttons exist. Button codes travel as control tags:
 * ChooseButtons stores them and OnClick passes them to Close, which ends the modal call. Controls
 * missing from the layout stay null and their steps are skipped.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <array>

namespace ui {
namespace {

// A button's text and code; a null text leaves the button as it is.
struct ButtonSetting {
  const char* text = nullptr;
  int code = 0;
};

struct KindSetting {
  ButtonSetting first;
  std::array<ButtonSetting, 2> copies;  // buttons copied from the first one, in order
  int copy_count = 0;
  bool layout_second = false;  // show the layout's second button instead
  ButtonSetting second;
  int close_code = -1;  // -1: unchanged
  bool close_disabled = false;
};

// Kind 2, for example, gives 确定 with code 5, one copy reading 取消 with code 4, and code 4 for the
// close button. A kind below 0 or above 6 gives null. The table is static, so the returned pointer
// stays valid after the call.
const KindSetting* SettingOf(int kind) {
  // Indexed by MessageBoxKind.
  static const KindSetting kinds[] = {
      {{"中止", kMsgAbort}, {{{"重试", kMsgRetry}, {"忽略", kMsgIgnore}}}, 2, false, {}, -1, true},
      {{"msg_Confirm", kMsgConfirm}, {}, 0, false, {}, kMsgConfirm, false},
      {{"确定", kMsgConfirm}, {{{"取消", kMsgCancel}}}, 1, false, {}, kMsgCancel, false},
      {{"重试", kMsgRetry}, {{{"取消", kMsgCancel}}}, 1, false, {}, kMsgCancel, false},
      {{"msg_YES", kMsgYes}, {}, 0, true, {"msg_NO", kMsgNo}, kMsgNo, false},
      {{"是", kMsgYes}, {{{"否", kMsgNo}, {"取消", kMsgCancel}}}, 2, false, {}, kMsgCancel, false},
      {{}, {}, 2, false, {}, -1, false},
  };
  return kind >= 0 && kind < static_cast<int>(std::size(kinds)) ? &kinds[kind] : nullptr;
}

void Apply(toolkit::CButtonUI& button, const ButtonSetting& setting) {
  if (!setting.text) return;
  button.SetText(setting.text);
  button.SetTag(static_cast<UINT_PTR>(setting.code));
}

}  // namespace

MessageBoxW* MessageBoxW::CreateBox(HWND owner, std::string_view text, std::optional<std::string_view> caption,
                                    int kind) {
  auto* box = new MessageBoxW;
  const std::string_view title = caption.value_or(std::string_view());
  box->CWindowWnd::Create(owner, title);
  box->Setup(text, title, kind);
  return box;
}

void MessageBoxW::InitWindow() {
  caption_ = dynamic_cast<toolkit::CLabelUI*>(GetPaintManager().FindControl("labCaption"));
  content_ = dynamic_cast<toolkit::CContainerUI*>(GetPaintManager().FindControl("HLayoutContent"));
  first_ = dynamic_cast<toolkit::CButtonUI*>(GetPaintManager().FindControl("Button1"));
  second_ = dynamic_cast<toolkit::CButtonUI*>(GetPaintManager().FindControl("Button2"));
  button_row_ = dynamic_cast<toolkit::CContainerUI*>(GetPaintManager().FindControl("HLayoutBtn"));
  close_button_ = dynamic_cast<toolkit::CButtonUI*>(GetPaintManager().FindControl("btnClose"));
  head_ = dynamic_cast<toolkit::CContainerUI*>(GetPaintManager().FindControl("hl_Head"));
  message_ = dynamic_cast<toolkit::CTextUI*>(GetPaintManager().FindControl("Lab_Content"));
}

void MessageBoxW::Setup(std::string_view text, std::string_view caption, int kind) {
  if (caption_) caption_->SetText(caption);
  if (message_) {
    message_->SetMaxHeight(400);
    message_->SetText(text);
    message_->SetMouseEnabled(false);
    message_->SetFont(1);
  }
  CenterWindow();
  SetWindowPos(toolkit::HWND_TOPMOST, 0, 0, 0, 0, toolkit::SWP_NOMOVE | toolkit::SWP_NOSIZE);
  // PlaceButtons reads second_ and third_, which ChooseButtons may replace, so the choice has to
  // come first.
  ChooseButtons(kind);
  PlaceButtons();
}

toolkit::CButtonUI* MessageBoxW::AddCopyOfFirst(const char* text, int code) {
  if (!first_ || !button_row_) return nullptr;
  auto* copy = static_cast<toolkit::CButtonUI*>(button_row_->Add(first_->Copy()));
  Apply(*copy, {text, code});
  return copy;
}

void MessageBoxW::ChooseButtons(int kind) {
  const KindSetting* setting = SettingOf(kind);
  if (!setting || !first_) return;
  Apply(*first_, setting->first);
  if (setting->layout_second && second_) {
    second_->SetVisible(true);
    Apply(*second_, setting->second);
  }
  // The copy takes the place of the layout's Button2 in second_, so that placement and OnClick
  // work on the new button. Without a button row it becomes null and first_ is placed alone.
  if (setting->copy_count > 0) second_ = AddCopyOfFirst(setting->copies[0].text, setting->copies[0].code);
  if (setting->copy_count > 1) third_ = AddCopyOfFirst(setting->copies[1].text, setting->copies[1].code);
  if (close_button_) {
    if (setting->close_code >= 0) close_button_->SetTag(static_cast<UINT_PTR>(setting->close_code));
    if (setting->close_disabled) {
      close_button_->SetEnabled(false);
      close_button_->SetMouseEnabled(false);
    }
  }
}

// With a window 430 wide and buttons 100 wide, a single button goes to x = 150, two go to 80 and
// 220 with 40 between them, and three go to 55, 165 and 275 with 10 between them. The y of first_
// serves for the whole row.
void MessageBoxW::PlaceButtons() {
  if (!first_) return;
  RECT rc;
  GetWindowRect(rc);
  const int W = rc.Width();
  const int w = first_->GetFixedWidth();
  const int y = first_->GetFixedXY().cy;
  auto place = [y](toolkit::CButtonUI* button, int x) {
    if (button) button->SetFixedXY({x, y});
  };
  // A second button that the layout has but keeps hidden must not shift the first one, so
  // visibility counts as well as the pointer.
  if (!second_ || !second_->IsVisible()) {
    place(first_, (W - 30) / 2 - w / 2);
  } else if (!third_) {
    place(first_, (W - 30) / 2 - w - 20);
    place(second_, (W - 30) / 2 + 20);
  } else {
    const int middle = W / 2 - w / 2;
    place(second_, middle);
    place(first_, middle - w - 10);
    place(third_, middle + w + 10);
  }
}

void MessageBoxW::Notify(toolkit::TNotifyUI& msg) {
  if (msg.sType == "windowinit") OnWindowInit();
  CWindowBase::Notify(msg);
}

void MessageBoxW::OnWindowInit() {
  if (first_) first_->SetFocus();
}

void MessageBoxW::OnClick(toolkit::TNotifyUI& msg) {
  toolkit::CControlUI* sender = msg.pSender;
  // This has to precede the comparison: button pointers that were never set are null, so a null
  // sender would match one and then be dereferenced.
  if (!sender) return;
  if (sender == close_button_ || sender == first_ || sender == second_ || sender == third_)
    Close(static_cast<UINT>(sender->GetTag()));
}

int ShowMessageBox(HWND owner, std::string_view text, std::optional<std::string_view> caption, int kind) {
  MessageBoxW* box = MessageBoxW::CreateBox(owner, text, caption, kind);
  toolkit::MessageBeep();
  return static_cast<int>(box->ShowModal());  // the box is gone when this returns
}

}  // namespace ui
