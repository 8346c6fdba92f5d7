#pragma once
// The release described by the update server's answer to "/softwareVersion/latest":
//   {"code": 0, "data": {"VersionName": "...", "VersionCode": "1210", "DownloadURL": "...",
//    "HashCode": "<md5>", "IsForced": false, "IsDebug": false, "Desc": "...",
//    "ReleaseNote": [{"ID": 1, "SoftwareVersionID": 7, "LanguageTypeID": 1,
//                     "LanguageTypeName": "...", "Content": "..."}],
//    "Size": <installer bytes>, "Expires": <Unix seconds>,
//    "Signature": "<base64 of the vendor's signature of the release statement>", "RolloutPercent": 100,
//    "Patches": [{"From": "<md5>", "FromSize": 123, "URL": "...", "Size": 45}]}}
// Strings are UTF-8 as received. A missing or null member keeps its default.

#include <cstdint>
#include <string>
#include <vector>

#include "net/patch_list.h"

namespace net {

class CJsonReader;

struct ReleaseNoteEntry {
  uint32_t ID = 0;
  uint32_t SoftwareVersionID = 0;
  uint32_t LanguageTypeID = 0;
  std::string LanguageTypeName;
  std::string Content;

  void ReadFields(CJsonReader& node);
};

struct VersionInfo {
  std::string VersionName;
  std::string VersionCode;
  std::string DownloadURL;
  std::string HashCode;
  bool IsForced = false;
  bool IsDebug = false;
  std::string Desc;
  std::vector<ReleaseNoteEntry> ReleaseNote;
  // The signed statement's own members (net/release_statement.h). Whatever their kind, they never make
  // the answer unreadable: a build without a key ignores them. Size and Expires are kept as decimal
  // texts when they are whole numbers of JSON, else empty; a Signature that is not a string is empty.
  std::string Size;
  std::string Expires;
  std::string Signature;
  // The share of machines (0 to 100) a release that is not forced is offered to. Missing: 100. Present
  // but anything other than a whole number from 0 to 100 (null, a string, 101, 1e9): 0, so that a typo
  // pauses a rollout instead of releasing it to everyone.
  int RolloutPercent = 100;
  // Patches from earlier installers (net/patch_list.h); a list with a bad member reads as none.
  std::vector<PatchEntry> Patches;

  void ReadFields(CJsonReader& node);
};

// The envelope around the release.
struct VersionAnswer {
  int32_t code = 0;
  VersionInfo data;

  void ReadFields(CJsonReader& node);
};

}  // namespace net
