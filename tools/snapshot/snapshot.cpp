// Draws the update window and the update question as PNG files, for the documentation:
//   snapshot <folder>   writes <folder>/update-window.png and <folder>/update-question.png
// The windows are built from the embedded skin exactly as the launcher builds them, but never shown.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/controls/progress.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/text_table.h"
#include "ui/message_box.h"
#include "ui/skin_package.h"

namespace {

class UpdateWindow : public ui::CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

bool WriteUpdateWindow(const std::string& path) {
  auto* window = new UpdateWindow;
  window->Create(0, toolkit::LookupText("title"), WS_OVERLAPPEDWINDOW, 0);
  window->m_pm.FindControl("edt_content")
      ->SetText("1. 全新的下载引擎，更新更快更稳定\n2. 修复了部分机型上启动失败的问题\n3. 优化了界面显示与文字排版");
  window->m_pm.FindControl("lay_detail")->SetVisible(true);
  static_cast<toolkit::CProgressUI*>(window->m_pm.FindControl("prog_Update"))->SetValue(40);
  const bool ok = window->Snapshot(path);
  window->DestroyWindow();
  return ok;
}

bool WriteUpdateQuestion(const std::string& path) {
  ui::MessageBoxW* box =
      ui::MessageBoxW::CreateBox(0, toolkit::LookupText("msg_01"), toolkit::LookupText("msg_Notice"), 4);
  const bool ok = box->Snapshot(path);
  box->DestroyWindow();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  unsetenv("DISPLAY");  // drawn off screen only
  const ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::LoadTextTable("lan_cn.xml");
  const std::string folder = argv[1];
  bool ok = WriteUpdateWindow(folder + "/update-window.png");
  ok = WriteUpdateQuestion(folder + "/update-question.png") && ok;
  if (!ok) std::fprintf(stderr, "snapshot: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
