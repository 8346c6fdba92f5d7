#pragma once
// The release floor: the highest VersionCode this user's launcher accepted from a signed statement,
// kept in the user's private cache folder. A statement below it is an older release replayed, however
// validly it was once signed. Only a private file of this user counts (platform::OpenPrivateFile).

#include <cstdint>
#include <string>

namespace install {

inline constexpr char kReleaseFloorFileName[] = "Vantiko_release_floor.txt";

// folder + "/" + kReleaseFloorFileName, as the other cache paths are made.
std::string ReleaseFloorPath(const std::string& folder);

// The kept VersionCode (decimal text, one line); 0 when there is none or it does not read.
uint32_t ReadReleaseFloor(const std::string& path);

// Keeps version_code when it is above the kept one; the floor never goes down. Written whole or not
// at all (mode 0600).
void RaiseReleaseFloor(const std::string& path, uint32_t version_code);

}  // namespace install
