/*
 * Copies the members of the JSON answer into the version structures, from the outer answer to the
 * release data and its notes and patches. Plain members go through the typed getters of
 * CJsonReader. Size, Expires, Signature and RolloutPercent are examined by hand, so that a value
 * of an unexpected kind is passed over or, for the percentage, read as 0.
 */
#include "net/version_info.h"

#include <cmath>

#include "net/json_reader.h"

namespace net {
namespace {

int RolloutPercentOf(const rapidjson::Value& value) {
  if (!value.IsNumber()) return 0;
  const double percent = value.GetDouble();
  // Only whole numbers from 0 to 100 count: 25 and 25.0 give 25, while 12.5, 101 and -1 give 0.
  return percent >= 0 && percent <= 100 && std::floor(percent) == percent ? static_cast<int>(percent) : 0;
}

}  // namespace

void ReleaseNoteEntry::ReadFields(CJsonReader& node) {
  node.GetUint("ID", ID);
  node.GetUint("SoftwareVersionID", SoftwareVersionID);
  node.GetUint("LanguageTypeID", LanguageTypeID);
  node.GetString("LanguageTypeName", LanguageTypeName);
  node.GetString("Content", Content);
}

void VersionInfo::ReadFields(CJsonReader& node) {
  node.GetString("VersionName", VersionName);
  node.GetString("VersionCode", VersionCode);
  node.GetString("DownloadURL", DownloadURL);
  node.GetString("HashCode", HashCode);
  node.GetBool("IsForced", IsForced);
  node.GetBool("IsDebug", IsDebug);
  node.GetString("Desc", Desc);
  node.ReadArray("ReleaseNote", ReleaseNote);
  const rapidjson::Value* size = node.Find("Size");
  // A negative, fractional or quoted size leaves Size as it was.
  if (size != nullptr && size->IsUint64()) Size = std::to_string(size->GetUint64());
  const rapidjson::Value* expires = node.Find("Expires");
  if (expires != nullptr && expires->IsUint64()) Expires = std::to_string(expires->GetUint64());
  const rapidjson::Value* signature = node.Find("Signature");
  // The length is passed along so that a NUL inside the string does not shorten it.
  if (signature != nullptr && signature->IsString())
    Signature.assign(signature->GetString(), signature->GetStringLength());
  // Found here rather than with Find, which passes over a null: a null percentage is there, and pauses.
  const rapidjson::Value& data = *node.Find(nullptr);
  // An absent member leaves RolloutPercent as it was, while one that is there but unusable sets it
  // to 0.
  if (const auto rollout = data.FindMember("RolloutPercent"); rollout != data.MemberEnd())
    RolloutPercent = RolloutPercentOf(rollout->value);
  Patches = ReadPatchList(node.Find("Patches"));
}

void VersionAnswer::ReadFields(CJsonReader& node) {
  node.GetInt("code", code);
  node.ReadObject("data", data);
}

}  // namespace net
