#pragma once
// Hands the installer's progress messages to the launcher window through its handle, so that the
// progress reader never touches the launcher object and stops once the window is gone.

#include "install/installer_progress.h"
#include "toolkit/loop/win_types.h"

namespace launcher {

class WindowProgressSink : public install::IInstallerProgressSink {
 public:
  // rejected_code: the exit code that means the installer was refused by the gate (the elevation
  // helper's), -1 for none.
  explicit WindowProgressSink(HWND window, int rejected_code = -1) : window_(window), rejected_code_(rejected_code) {}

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
  int rejected_code_;
};

}  // namespace launcher
