// Draws the update window and the update question as PNG files, for the documentation:
//   snapshot <folder>   writes into <folder>: update-window.png, update-question.png, the update window
//                       with long release notes scrolled down (update-window-notes.png) and the update
//                       window at scale 2, as on a high-density screen (update-window@2x.png)
// The windows are built from the embedded skin exactly as the launcher builds them, but never shown.

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "toolkit/controls/progress.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "ui/message_box.h"
#include "ui/skin_package.h"

namespace {

class UpdateWindow : public ui::CWindowBase {
 public:
  std::string GetSkinFile() override { return "WndLauncher.xml"; }
};

UpdateWindow* CreateUpdateWindow(const std::string& notes) {
  auto* window = new UpdateWindow;
  window->Create(0, toolkit::LookupText("title"));
  window->GetPaintManager().FindControl("edt_content")->SetText(notes);
  window->GetPaintManager().FindControl("lay_detail")->SetVisible(true);
  static_cast<toolkit::CProgressUI*>(window->GetPaintManager().FindControl("prog_Update"))->SetValue(40);
  return window;
}

bool WriteUpdateWindow(const std::string& path) {
  UpdateWindow* window = CreateUpdateWindow(
      "1. 全新的下载引擎，更新更快更稳定\n2. 修复了部分机型上启动失败的问题\n3. 优化了界面显示与文字排版");
  const bool ok = window->Snapshot(path);
  window->DestroyWindow();
  return ok;
}

// Fourteen items, scrolled by two notches of the wheel over them.
bool WriteScrolledNotes(const std::string& path) {
  std::string notes;
  const char* items[] = {"全新的下载引擎，更新更快更稳定", "修复了部分机型上启动失败的问题",
                         "优化了界面显示与文字排版",       "下载中断后可以从断点继续",
                         "支持通过代理服务器更新",         "安装包的签名校验更加严格",
                         "高分辨率屏幕上界面清晰锐利",     "没有窗口合成器时窗口边角干净",
                         "更新说明可以滚动阅读",           "修复了进度条偶尔不动的问题",
                         "降低了下载时的处理器占用",       "改进了错误提示的文字",
                         "日志记录到用户的状态文件夹",     "其他稳定性改进"};
  for (size_t i = 0; i < std::size(items); ++i) notes += std::to_string(i + 1) + ". " + items[i] + "\n";
  UpdateWindow* window = CreateUpdateWindow(notes);
  window->RenderFrame();  // lays the notes out
  const RECT box = window->GetPaintManager().FindControl("edt_content")->GetPos();
  const LPARAM over = toolkit::MakePointParam((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  for (int notch = 0; notch < 2; ++notch)
    window->SendMessage(toolkit::WM_MOUSEWHEEL, toolkit::MakeWheelParam(-toolkit::WHEEL_DELTA), over);
  const bool ok = window->Snapshot(path);
  window->DestroyWindow();
  return ok;
}

// The update window as a desktop of scale 2 shows it.
bool WriteUpdateWindowAtScale2(const std::string& path) {
  setenv("GDK_SCALE", "2", 1);
  const bool ok = WriteUpdateWindow(path);
  unsetenv("GDK_SCALE");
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
  unsetenv("DISPLAY");    // drawn off screen only
  unsetenv("GDK_SCALE");  // at scale 1 unless asked
  const ui::SkinBytes skin = ui::EmbeddedSkin();
  toolkit::SetResourceZip(skin.data, skin.size);
  toolkit::LoadTextTable("lan_cn.xml");
  const std::string folder = argv[1];
  bool ok = WriteUpdateWindow(folder + "/update-window.png");
  ok = WriteUpdateQuestion(folder + "/update-question.png") && ok;
  ok = WriteScrolledNotes(folder + "/update-window-notes.png") && ok;
  ok = WriteUpdateWindowAtScale2(folder + "/update-window@2x.png") && ok;
  if (!ok) std::fprintf(stderr, "snapshot: cannot write into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
