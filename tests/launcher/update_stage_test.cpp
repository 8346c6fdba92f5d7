#include "launcher/update_stage.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

// What comes after the client stop and after an installer the gate rejected, by what was done before.
TEST(UpdateFlowTest, NextStageDependsOnWhatWasDone) {
  struct Case {
    bool cache_checked, client_stopped, downloaded, patch_pending;
    UpdateStage after_client_stop, after_rejected;
  };
  const Case cases[] = {
      // Online: the client stops first, then the cached installer may spare the download.
      {false, true, false, false, UpdateStage::kGate, UpdateStage::kDownload},
      // Cached update: the gate comes first; a rejected installer needs the client stopped, then fetched.
      {true, false, false, false, UpdateStage::kDownload, UpdateStage::kClientStop},
      {true, true, false, false, UpdateStage::kDownload, UpdateStage::kDownload},
      // A downloaded installer that fails the gate ends the update.
      {true, true, true, false, UpdateStage::kDownload, UpdateStage::kFailed},
      {false, true, true, false, UpdateStage::kGate, UpdateStage::kFailed},
      // Listed patches come before the full download, once: a patched installer the gate rejects
      // (patch_pending is over by then) is fetched whole.
      {false, true, false, true, UpdateStage::kPatch, UpdateStage::kPatch},
      {true, false, false, true, UpdateStage::kPatch, UpdateStage::kClientStop},
      {true, true, false, true, UpdateStage::kPatch, UpdateStage::kPatch},
      {true, true, true, true, UpdateStage::kPatch, UpdateStage::kFailed},
  };
  for (const Case& c : cases) {
    UpdateFlow flow;
    flow.cache_checked = c.cache_checked;
    flow.client_stopped = c.client_stopped;
    flow.downloaded = c.downloaded;
    flow.patch_pending = c.patch_pending;
    EXPECT_EQ(flow.AfterClientStop(), c.after_client_stop);
    EXPECT_EQ(flow.AfterRejectedInstaller(), c.after_rejected);
  }
}

// After the patch stage: its result goes to the gate; a cached installer that was no listed base and
// was not checked yet may be the release itself; anything else is fetched whole.
TEST(UpdateFlowTest, AfterThePatchStage) {
  struct Case {
    bool cache_checked, applied, base_found;
    UpdateStage next;
  };
  const Case cases[] = {
      {false, true, true, UpdateStage::kGate},      {true, true, true, UpdateStage::kGate},
      {false, false, false, UpdateStage::kGate},    {true, false, false, UpdateStage::kDownload},
      {false, false, true, UpdateStage::kDownload}, {true, false, true, UpdateStage::kDownload},
  };
  for (const Case& c : cases) {
    UpdateFlow flow;
    flow.cache_checked = c.cache_checked;
    EXPECT_EQ(flow.AfterPatch(c.applied, c.base_found), c.next) << c.cache_checked << c.applied << c.base_found;
  }
}

}  // namespace
}  // namespace launcher
