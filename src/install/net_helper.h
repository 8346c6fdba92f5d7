#pragma once
// Starting the client: the launcher starts the net helper from its own folder and never the client
// itself.

#include <string>

namespace install {

// Starts launcher_dir + "Vantiko Net Helper" with the arguments "-with" and "float_i", in the launcher
// folder, in a session of its own, at normal priority, inheriting no descriptor, without waiting for
// it. launcher_dir is the launcher folder ending in "/". Only a regular file of this user or of root
// that neither group nor others can write is started (platform::OpenTrustedProgram). True when the
// process was started; callers may ignore it (a helper that cannot start is not reported to the user).
bool StartNetHelper(const std::string& launcher_dir);

}  // namespace install
