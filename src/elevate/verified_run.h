#pragma once
// The helper's one task: run the installer of a request only as bytes that passed the gate.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "install/elevation_request.h"
#include "net/update_signature.h"

namespace elevate {

// Where the copies go: a new folder of the running account (0700) under this root-owned place.
inline constexpr char kCopyParent[] = "/var/tmp";

// Runs the request's installer as the helper may, and returns the exit status for the helper:
//  - the request must be for the helper's own installation: its launcher folder is own_folder, and the
//    installer's first argument is that folder;
//  - the installer's path must name a regular file of owner (the user who asked) that nobody else can
//    write; it is opened without following a link and without opening anything else;
//  - its bytes are copied into a new private folder under kCopyParent (in a build with a key, never
//    more than the signed size), and the copy must pass the launcher's gate (install::VerifyInstaller)
//    against the announced digests, statement and keys, now, and the floor: the request's floor or
//    own_version_code, whichever is higher;
//  - the copy is then started with the installer's arguments and waited for; the copy and its folder
//    are removed once it ended, and its exit status (128 + signal when killed) is returned, with
//    install::kElevationRejected turned into 1.
// A request that fails any check starts nothing and returns install::kElevationRejected; a start that
// fails for another reason (no folder for the copy, a full disk) returns 1.
int RunVerifiedInstaller(const install::ElevationRequest& request, const net::UpdateKeys& keys, uid_t owner,
                         const std::string& own_folder, uint32_t own_version_code);

}  // namespace elevate
