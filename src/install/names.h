#pragma once
// Every fixed name of the installation subsystem, defined once.

namespace install {

// Executables carry no suffix on this platform; every executable name below is formed with it (a
// macro, so that the names stay compile-time literals).
#define VANTIKO_EXE_SUFFIX ""

// The net helper in the launcher folder, and its arguments.
inline constexpr const char kNetHelperFileName[] = "Vantiko Net Helper" VANTIKO_EXE_SUFFIX;
inline constexpr const char kNetHelperArg1[] = "-with";
inline constexpr const char kNetHelperArg2[] = "float_i";

// The running client: its process image name and the window class that takes the close request.
inline constexpr const char kClientImageName[] = "VantikoClient" VANTIKO_EXE_SUFFIX;
inline constexpr const char kClientWindowClass[] = "VantikoBasic";

// What the name of each installer run's progress channel begins with.
inline constexpr const char kProgressChannelName[] = "VantikoLauncher";

// The update cache in the temporary folder.
inline constexpr const char kInstallerCacheFileName[] = "Vantiko_tempsoftware_installer" VANTIKO_EXE_SUFFIX;
inline constexpr const char kUpdateInfoCacheFileName[] = "Vantiko_updateinfo.txt";
// Beside a partial installer file: the release and the whole file its bytes belong to.
inline constexpr const char kPartialRecordCacheFileName[] = "Vantiko_partial.txt";

}  // namespace install
