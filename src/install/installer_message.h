#pragma once
// The installer's progress messages: one JSON object per message, for example
// {"Name":"InstallSilence","Style":1,"Param":40}.

#include <string>
#include <string_view>

namespace install {

// What a message tells the progress reader to do.
enum class MessageAction {
  kIgnore,      // take it out of the slot and go on polling
  kEndPolling,  // not JSON, or a Name other than "InstallSilence": stop reading the channel
  kDeliver,     // hand style, param and s_param to the launcher window
};

// Message kinds (Style).
enum InstallerStyle : int {
  kStyleRange = 0,      // Param: new maximum of the progress bar
  kStyleProgress = 1,   // Param: new progress value
  kStyleError = 2,      // Param: the installer's error code
  kStyleFinished = 3,   // Param present, value unused
  kStyleComponent = 4,  // sParam: component progress text
  kStyleWaiting = 5,
  kStyleIgnored = 6,
};

struct InstallerMessage {
  MessageAction action = MessageAction::kIgnore;
  int style = 0;
  int param = 0;
  std::string s_param;
};

// Parses one message strictly (text after the object, other than white space, makes it unreadable).
// Integers are JSON numbers without fraction or exponent that fit in 32 bits. A message whose root is
// not an object, that has no "Name", whose members are missing or of the wrong kind for its Style, or
// whose Style is not 0 to 6 is ignored; one that does not parse, or names anything but
// "InstallSilence", ends the polling.
InstallerMessage ParseInstallerMessage(std::string_view text);

}  // namespace install
