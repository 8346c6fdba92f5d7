#pragma once

namespace net {

// Receiver of a download's progress. Called on the downloading thread, inside the transfer, each time
// the received amount changes; total is 0 while the size is unknown (or never announced).
class CLibcurlCallback {
 public:
  virtual void OnProgress(double total, double now) = 0;

 protected:
  ~CLibcurlCallback() = default;
};

}  // namespace net
