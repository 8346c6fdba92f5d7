/*
 * Turns the text of one installer message into an action and its values. The checks run from the
 * JSON itself to Name, Style and the member that the style needs, and the first one to fail
 * settles the action. Text that does not parse or bears a foreign name ends the polling, while
 * other defects cost only that message.
 */
#include "install/installer_message.h"

#include <stdexcept>

#include "net/json_reader.h"

namespace install {
namespace {

constexpr std::string_view kExpectedName = "InstallSilence";

InstallerMessage Ignore() { return InstallerMessage{}; }

InstallerMessage End() {
  InstallerMessage message;
  message.action = MessageAction::kEndPolling;
  return message;
}

std::string_view StringOf(const rapidjson::Value& value) {
  return std::string_view(value.GetString(), value.GetStringLength());
}

}  // namespace

InstallerMessage ParseInstallerMessage(std::string_view text) {
  // The optional lets the reader be built inside the try block and still be used after it.
  std::optional<net::CJsonReader> reader;
  try {
    reader.emplace(std::string(text));
  } catch (const std::runtime_error&) {
    return End();
  }
  const rapidjson::Value* root = reader->Find(nullptr);
  if (root == nullptr || !root->IsObject()) return Ignore();

  const rapidjson::Value* name = reader->Find("Name");
  if (name == nullptr || !name->IsString()) return Ignore();
  // Tested before Style, so a foreign name ends the polling even when the rest is malformed.
  if (StringOf(*name) != kExpectedName) return End();

  const rapidjson::Value* style = reader->Find("Style");
  if (style == nullptr || !style->IsInt()) return Ignore();

  InstallerMessage message;
  message.style = style->GetInt();
  switch (message.style) {
    case kStyleRange:
    case kStyleProgress:
    case kStyleError:
    case kStyleFinished: {
      const rapidjson::Value* param = reader->Find("Param");
      if (param == nullptr || !param->IsInt()) return Ignore();
      // A finished message must carry an integer Param, but its value is dropped: Param 7 is
      // delivered as 0.
      message.param = message.style == kStyleFinished ? 0 : param->GetInt();
      break;
    }
    case kStyleComponent: {
      const rapidjson::Value* s_param = reader->Find("sParam");
      if (s_param == nullptr || !s_param->IsString()) return Ignore();
      // Copied into the message, because the view points into the reader's document, which ends
      // with this function.
      message.s_param = StringOf(*s_param);
      break;
    }
    case kStyleWaiting:
    case kStyleIgnored: break;
    default: return Ignore();
  }
  message.action = MessageAction::kDeliver;
  return message;
}

}  // namespace install
