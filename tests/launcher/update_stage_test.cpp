#include "launcher/update_stage.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// What comes after the client stop and after an installer the gate rejected, by what was done before.
TEST(UpdateFlowTest, NextStageDependsOnWhatWasDone) {
  struct Case {
    bool cache_checked, client_stopped, downloaded;
    UpdateStage after_client_stop, after_rejected;
  };
  const Case cases[] = {
      // Online: the client stops first, then the cached installer may spare the download.
      {false, true, false, UpdateStage::kGate, UpdateStage::kDownload},
      // Cached update: the gate comes first; a rejected installer needs the client stopped, then fetched.
      {true, false, false, UpdateStage::kDownload, UpdateStage::kClientStop},
      {true, true, false, UpdateStage::kDownload, UpdateStage::kDownload},
      // A downloaded installer that fails the gate ends the update.
      {true, true, true, UpdateStage::kDownload, UpdateStage::kFailed},
      {false, true, true, UpdateStage::kGate, UpdateStage::kFailed},
  };
  for (const Case& c : cases) {
    UpdateFlow flow;
    flow.cache_checked = c.cache_checked;
    flow.client_stopped = c.client_stopped;
    flow.downloaded = c.downloaded;
    EXPECT_EQ(flow.AfterClientStop(), c.after_client_stop);
    EXPECT_EQ(flow.AfterRejectedInstaller(), c.after_rejected);
  }
}

}  // namespace
}  // namespace launcher
