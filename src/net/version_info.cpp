#include "net/version_info.h"

#include "net/json_reader.h"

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
  const rapidjson::Value* signature = node.Find("Signature");
  if (signature != nullptr && signature->IsString())
    Signature.assign(signature->GetString(), signature->GetStringLength());
}

void VersionAnswer::ReadFields(CJsonReader& node) {
  node.GetInt("code", code);
  node.ReadObject("data", data);
}
