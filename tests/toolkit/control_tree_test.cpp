#include <gtest/gtest.h>

#include <map>
#include <string>

#include "toolkit/controls/button.h"
#include "toolkit/controls/container.h"
#include "toolkit/controls/label.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/rich_edit.h"
#include "toolkit/controls/text.h"
#include "toolkit/layout/dialog_builder.h"

namespace toolkit {
namespace {

// Builds layouts from files held in memory.
class ControlTreeTest : public ::testing::Test {
 protected:
  CControlUI* Build(const std::string& layout) {
    files_["main.xml"] = layout;
    CDialogBuilder builder([this](std::string_view name) -> std::optional<std::string> {
      auto it = files_.find(std::string(name));
      if (it == files_.end()) return std::nullopt;
      return it->second;
    });
    return builder.Create("main.xml", pm_);
  }
  template <class T>
  T* Find(const char* name) {
    auto* control = dynamic_cast<T*>(pm_.FindControl(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  std::map<std::string, std::string> files_;
  CPaintManagerUI pm_;
};

TEST_F(ControlTreeTest, BuildsTheTreeWithWindowAttributesAndSkipsUnknownElements) {
  CControlUI* root = Build(R"(<Window size="450,250" caption="0,0,0,50" bktrans="TRUE" mininfo="1,1">
      <VerticalLayout name="root" bogus="1">
        <Gadget name="hidden_in_unknown"><Label name="inside_unknown"/></Gadget>
        <horizontallayout name="row"><LABEL name="a"/><Text name="b"/></horizontallayout>
        <Button name="c"/><Progress name="d"/><RichEdit name="e"/><Control name="f"/>
      </VerticalLayout>
      <Label name="second_top_level"/>
    </Window>)");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), "root");
  EXPECT_EQ(pm_.GetInitSize(), (SIZE{450, 250}));
  EXPECT_EQ(pm_.GetCaptionRect(), (RECT{0, 0, 0, 50}));
  EXPECT_TRUE(pm_.IsLayered());
  auto* container = dynamic_cast<CContainerUI*>(root);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->GetCount(), 5);
  const char* classes[] = {"HorizontalLayout", "Button", "Progress", "RichEdit", "Control"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(container->GetItemAt(i)->GetClass(), classes[i]);
  EXPECT_EQ(Find<CContainerUI>("row")->GetItemAt(1)->GetClass(), "Text");
  EXPECT_EQ(pm_.FindControl("inside_unknown"), nullptr);
  EXPECT_EQ(pm_.FindControl("second_top_level"), nullptr);
  EXPECT_EQ(pm_.FindControl("Row"), nullptr);  // names compare exactly
}

TEST_F(ControlTreeTest, RefusesLayoutsThatCannotBeReadOrHoldNoControl) {
  EXPECT_EQ(Build("<Window><VerticalLayout></Window>"), nullptr);
  EXPECT_EQ(Build("<Window size=\"1,1\"><Font id=\"0\"/></Window>"), nullptr);
  files_.clear();
  CDialogBuilder builder([](std::string_view) { return std::optional<std::string>(); });
  EXPECT_EQ(builder.Create("none.xml", pm_), nullptr);
}

TEST_F(ControlTreeTest, DefinitionsComeFirstFromIncludesFontsStylesAndDefaults) {
  files_["defs.xml"] = R"(<Windows>
      <Style name="orange" value="width=&quot;98&quot; height=&quot;30&quot; textcolor=&quot;#FFFFFFFF&quot;"/>
      <Font id="1" name="微软雅黑" size="18"/>
    <Windows/>)";
  CControlUI* root = Build(R"(<Window>
      <Include source="defs.xml"/>
      <Include source="missing.xml"/>
      <VerticalLayout>
        <Button name="styled" style="orange" text="go"/>
        <Button name="later_wins" style="orange" width="50"/>
        <Button name="style_in_any_attribute" text="orange"/>
        <Label name="defaulted"/>
        <Label name="overrides_default" textcolor="#FF010203"/>
        <Label name="late_style" text="late"/>
      </VerticalLayout>
      <Font id="0" name="Face0" size="14" default="true"/>
      <Font id="-1" name="ignored" size="99" default="true"/>
      <Font name="no id" size="98" default="true"/>
      <Font id="2" name="0123456789012345678901234567890123456789" bold="true" italic="TRUE" underline="x"/>
      <Default name="label" value="textcolor=&quot;#FF445566&quot; font=&quot;1&quot;"/>
      <Style name="late" value="text=&quot;from a style defined after the controls&quot;"/>
    </Window>)");
  ASSERT_NE(root, nullptr);
  auto* styled = Find<CButtonUI>("styled");
  EXPECT_EQ(styled->GetFixedWidth(), 98);
  EXPECT_EQ(styled->GetFixedHeight(), 30);
  EXPECT_EQ(styled->GetTextStyle().color, 0xFFFFFFFFu);
  EXPECT_EQ(styled->GetText(), "go");
  EXPECT_EQ(Find<CButtonUI>("later_wins")->GetFixedWidth(), 50);
  EXPECT_EQ(Find<CButtonUI>("style_in_any_attribute")->GetFixedWidth(), 98);
  EXPECT_EQ(Find<CButtonUI>("style_in_any_attribute")->GetText(), "");
  EXPECT_EQ(Find<CLabelUI>("defaulted")->GetTextStyle().color, 0xFF445566u);
  EXPECT_EQ(Find<CLabelUI>("defaulted")->GetTextStyle().font, 1);
  EXPECT_EQ(Find<CLabelUI>("overrides_default")->GetTextStyle().color, 0xFF010203u);
  EXPECT_EQ(Find<CLabelUI>("late_style")->GetText(), "from a style defined after the controls");

  EXPECT_EQ(pm_.GetFont(1), (FontSpec{"微软雅黑", 18}));
  EXPECT_EQ(pm_.GetDefaultFontInfo(), (FontSpec{"Face0", 14}));
  EXPECT_EQ(pm_.GetFont(7), (FontSpec{"Face0", 14}));  // unknown ids use the default font
  EXPECT_EQ(pm_.GetFont(2), (FontSpec{"0123456789012345678901234567890", 12, true, false, true}));
}

TEST_F(ControlTreeTest, SharedDefaultsServeOtherWindows) {
  ASSERT_NE(Build(R"(<Window><Default shared="true" name="Progress" value="max=&quot;7&quot;"/><Progress/></Window>)"),
            nullptr);
  CPaintManagerUI other;
  EXPECT_EQ(other.GetDefaultAttributeList("progress"), std::optional<std::string>("max=\"7\""));
  other.AddDefaultAttributeList("Progress", "max=\"9\"", false);
  EXPECT_EQ(other.GetDefaultAttributeList("PROGRESS"), std::optional<std::string>("max=\"9\""));
  other.AddDefaultAttributeList("Progress", "", true);  // leave no shared list behind for other tests
}

TEST_F(ControlTreeTest, TextAttributesFollowTheirWordRules) {
  ASSERT_NE(Build(R"(<Window><VerticalLayout>
      <Button name="btn_center" valign="center"/>
      <Label name="lab_center" valign="center"/>
      <Text name="txt_default"/>
      <Text name="txt_top" valign="top"/>
      <Label name="lab_words" align="left right center" valign="bottom top"/>
      <Label name="lab_padding" textpadding="40,0" endellipsis="true" textcolor="nonsense"/>
    </VerticalLayout></Window>)"),
            nullptr);
  const TextStyle& btn = Find<CButtonUI>("btn_center")->GetTextStyle();
  EXPECT_EQ(btn.halign, HAlign::kCenter);
  EXPECT_EQ(btn.valign, VAlign::kCenter);
  EXPECT_TRUE(btn.single_line);
  EXPECT_EQ(Find<CLabelUI>("lab_center")->GetTextStyle(), TextStyle{});
  const TextStyle& txt = Find<CTextUI>("txt_default")->GetTextStyle();
  EXPECT_FALSE(txt.single_line);
  EXPECT_EQ(txt.valign, VAlign::kTop);
  EXPECT_EQ(txt.padding, (RECT{2, 0, 2, 0}));
  EXPECT_TRUE(Find<CTextUI>("txt_top")->GetTextStyle().single_line);
  const TextStyle& words = Find<CLabelUI>("lab_words")->GetTextStyle();
  EXPECT_EQ(words.halign, HAlign::kRight);   // searched left, center, right: the last found wins
  EXPECT_EQ(words.valign, VAlign::kBottom);  // searched top, vcenter, bottom
  const TextStyle& pad = Find<CLabelUI>("lab_padding")->GetTextStyle();
  EXPECT_EQ(pad.padding, (RECT{40, 0, 0, 0}));
  EXPECT_TRUE(pad.end_ellipsis);
  EXPECT_EQ(pad.color, 0u);
}

TEST_F(ControlTreeTest, ControlOperations) {
  ASSERT_NE(Build(R"(<Window><VerticalLayout>
      <Label name="lab" text="msg_X" resourcetext="true" pos="-1,-2,30,40" width="-5"/>
      <Progress name="prog" value="50" min="10" max="60"/>
      <Button name="btn" statecount="3" stateimage="MsgBox\btn_YES.png" text="确定" resourcetext="true"
              visible="false" keyboard="false" mouse="false"/>
      <HorizontalLayout name="row"/>
    </VerticalLayout></Window>)"),
            nullptr);
  auto* lab = Find<CLabelUI>("lab");
  EXPECT_EQ(lab->GetFixedXY(), (SIZE{30, 40}));  // negative l and t take r and b
  EXPECT_EQ(lab->GetFixedWidth(), 31);
  EXPECT_EQ(lab->GetFixedHeight(), 42);
  EXPECT_EQ(lab->GetText(), "msg_X");  // an id the table lacks shows as itself
  lab->SetFont(1);
  EXPECT_EQ(lab->GetTextStyle().font, 1);

  auto* prog = Find<CProgressUI>("prog");
  EXPECT_EQ(prog->GetValue(), 50);
  EXPECT_EQ(prog->GetFixedHeight(), 12);
  prog->SetValue(61);
  prog->SetValue(9);
  EXPECT_EQ(prog->GetValue(), 50);
  prog->SetValue(60);
  EXPECT_DOUBLE_EQ(prog->FilledFraction(), 1.0);
  prog->SetMaxValue(10);
  EXPECT_DOUBLE_EQ(prog->FilledFraction(), 0.0);  // empty range: nothing filled, no division by zero

  auto* btn = Find<CButtonUI>("btn");
  btn->SetTag(7);
  btn->SetFocus();
  EXPECT_TRUE(btn->IsFocused());
  std::unique_ptr<CButtonUI> copy = btn->Copy();
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_FALSE(copy->IsFocused());
  EXPECT_EQ(copy->GetTag(), 7u);
  EXPECT_EQ(copy->GetStateImage(), btn->GetStateImage());
  EXPECT_EQ(copy->GetStateCount(), 3);
  EXPECT_TRUE(copy->IsResourceText());
  EXPECT_FALSE(copy->IsVisible());
  EXPECT_FALSE(copy->IsKeyboardEnabled());
  EXPECT_FALSE(copy->IsMouseEnabled());
  copy->SetText("copy");
  auto* row = Find<CContainerUI>("row");
  CControlUI* added = row->Add(std::move(copy));
  EXPECT_EQ(row->GetItemAt(row->GetCount() - 1), added);
  EXPECT_EQ(added->GetParent(), row);
  EXPECT_EQ(pm_.FindControl("btn"), btn);  // the first of a name keeps it
  EXPECT_EQ(row->Add(nullptr), nullptr);
  btn->SetName("renamed");
  EXPECT_EQ(pm_.FindControl("btn"), nullptr);
}

TEST_F(ControlTreeTest, StateImagePartsFollowTheStateCount) {
  struct Case {
    UINT state;
    int count;
    int part;
  };
  const Case cases[] = {
      {0, 2, 0},
      {UISTATE_HOT, 2, 1},
      {UISTATE_PUSHED | UISTATE_HOT, 2, 1},
      {UISTATE_DISABLED, 2, 0},
      {0, 3, 0},
      {UISTATE_HOT, 3, 1},
      {UISTATE_PUSHED | UISTATE_HOT, 3, 2},
      {UISTATE_DISABLED, 3, 0},
      {UISTATE_FOCUSED, 4, 0},
      {UISTATE_DISABLED | UISTATE_HOT, 4, 3},
      {UISTATE_PUSHED, 4, 2},
      {UISTATE_HOT, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StateImagePart(c.state, c.count), c.part) << c.state << "/" << c.count;
  EXPECT_EQ(StateImageSource(48, 24, 1, 2), (RECT{24, 0, 48, 24}));
  EXPECT_EQ(StateImageSource(392, 30, 3, 4), (RECT{294, 0, 392, 30}));
}

TEST_F(ControlTreeTest, ScrollBarTakesDefaultsThenItsStyle) {
  ASSERT_NE(Build(R"(<Window>
      <Default name="VScrollBar" value="width=&quot;9&quot; thumbnormalimage=&quot;file='a.png'&quot;"/>
      <RichEdit name="edit" vscrollbarstyle="width=&quot;4&quot; showbutton1=&quot;false&quot;" vscrollbar="true"/>
    </Window>)"),
            nullptr);
  CScrollBarUI* bar = Find<CRichEditUI>("edit")->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetFixedWidth(), 4);
  EXPECT_EQ(bar->GetThumbNormalImage().file, "a.png");
  EXPECT_FALSE(bar->IsButton1Shown());
  EXPECT_TRUE(bar->IsButton2Shown());
}

TEST_F(ControlTreeTest, HostileIncludesEndQuickly) {
  files_["self.xml"] = R"(<Windows><Include source="self.xml" count="1000000"/><Include source="self.xml"/>
      <Control/><Windows/>)";
  files_["many.xml"] = R"(<Windows><Control/><Windows/>)";
  CControlUI* root = Build(R"(<Window><VerticalLayout>
      <Include source="self.xml" count="2000000000"/>
      <Include source="many.xml" count="3"/>
    </VerticalLayout></Window>)");
  ASSERT_NE(root, nullptr);
  EXPECT_LE(dynamic_cast<CContainerUI*>(root)->GetCount(), kMaxControls);
}

}  // namespace
}  // namespace toolkit
