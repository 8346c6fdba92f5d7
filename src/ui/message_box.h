#pragma once
// The launcher's own modal message box, built from "MessageBox.xml". The kind chooses the buttons;
// every button returns its code when it closes the box.

#include <optional>
#include <string>
#include <string_view>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/text.h"
#include "ui/window_base.h"

namespace ui {

// Button codes returned by ShowMessageBox (0: closed in another way, or a button without a code).
enum MessageBoxCode : int {
  kMsgAbort = 1,
  kMsgIgnore = 2,
  kMsgRetry = 3,
  kMsgCancel = 4,
  kMsgConfirm = 5,
  kMsgNo = 6,
  kMsgYes = 7,
};

// The kinds of box: which buttons it has. Other values leave the layout's buttons.
enum MessageBoxKind : int {
  kBoxAbortRetryIgnore = 0,  // the close button disabled
  kBoxConfirm = 1,
  kBoxOkCancel = 2,
  kBoxRetryCancel = 3,
  kBoxYesNo = 4,
  kBoxYesNoCancel = 5,
  kBoxLayoutButtons = 6,  // the layout's buttons unchanged
};

class MessageBoxW : public CWindowBase {
 public:
  // Creates the box window (owned by `owner`, null for none), fills in text and caption (no caption:
  // empty), chooses the buttons by kind, centres it and makes it topmost. Not shown yet; it deletes
  // itself when its window is gone.
  static MessageBoxW* CreateBox(HWND owner, std::string_view text, std::optional<std::string_view> caption, int kind);

 protected:
  ~MessageBoxW() override = default;
  std::string GetSkinFile() override { return "MessageBox.xml"; }
  void InitWindow() override;
  void Notify(toolkit::TNotifyUI& msg) override;
  void OnClick(toolkit::TNotifyUI& msg) override;

 private:
  MessageBoxW() = default;
  void Setup(std::string_view text, std::string_view caption, int kind);
  void ChooseButtons(int kind);
  void PlaceButtons();
  // "windowinit": the keyboard focus goes to the first button, the default one.
  void OnWindowInit();
  // A copy of the first button with its own text and code, added at the end of the button row
  // (a null text keeps the first button's text and code).
  toolkit::CButtonUI* AddCopyOfFirst(const char* text, int code);

  toolkit::CLabelUI* caption_ = nullptr;
  toolkit::CContainerUI* content_ = nullptr;
  toolkit::CContainerUI* button_row_ = nullptr;
  toolkit::CContainerUI* head_ = nullptr;
  toolkit::CButtonUI* close_button_ = nullptr;
  toolkit::CButtonUI* first_ = nullptr;
  toolkit::CButtonUI* second_ = nullptr;
  toolkit::CButtonUI* third_ = nullptr;
  toolkit::CTextUI* message_ = nullptr;
};

// Shows the box modally (its owner disabled meanwhile) after the information beep and returns the code
// of the button that closed it; the box is gone when this returns.
int ShowMessageBox(HWND owner, std::string_view text, std::optional<std::string_view> caption, int kind);

}  // namespace ui
