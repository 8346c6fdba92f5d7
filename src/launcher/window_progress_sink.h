#pragma once
// Hands the installer's progress messages to the launcher window through its handle, so that the
// progress reader never touches the launcher object and stops once the window is gone.

#include "install/installer_progress.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

class WindowProgressSink : public install::IInstallerProgressSink {
 public:
  explicit WindowProgressSink(HWND window) : window_(window) {}

  bool WindowExists() override;
  void OnRange(int maximum) override;
  void OnProgress(int value) override;
  void OnError(int code) override;
  void OnFinished() override;
  void OnComponent(std::string text) override;
  void OnWaiting() override;
  void OnIgnored() override;
  void OnInstallerFailed(int exit_code) override;

 private:
  HWND window_;
};

}  // namespace launcher
