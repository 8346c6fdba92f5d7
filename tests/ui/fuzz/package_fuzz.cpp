// Fuzz target: a skin package from outside, read in place: members by name, then both layouts and a
// language file built from it as the program does.
#include <cstddef>
#include <cstdint>

#include "toolkit/layout/dialog_builder.h"
#include "toolkit/resource/resource_package.h"
#include "toolkit/resource/text_table.h"
#include "toolkit/resource/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  toolkit::ZipArchive archive(data, size);
  for (const char* name : {"Common.xml", "MsgBox\\bk.png", "msgbox/BTN_yes.png", "Common/"}) archive.Read(name);

  toolkit::SetResourceZip(data, size);
  for (const char* layout : {"WndLauncher.xml", "MessageBox.xml"}) {
    toolkit::CPaintManagerUI manager;
    if (toolkit::CDialogBuilder().Create(layout, manager)) manager.Layout({680, 340});
  }
  toolkit::LoadTextTable("lan_cn.xml");
  toolkit::SetResourceZip(nullptr, 0);
  return 0;
}
