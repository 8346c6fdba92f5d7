// Stand-in for the client's net helper: records its working folder and arguments (VANTIKO_PEER_LOG)
// and ends.

#include "peer_log.h"

int main(int argc, char** argv) {
  RecordPeerStart(argc, argv);
  return 0;
}
