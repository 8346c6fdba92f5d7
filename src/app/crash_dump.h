#pragma once
// Crash dumps: when a thread of the launcher faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE) or aborts
// (SIGABRT), a minidump of the process is written into "CrashRpt/" beside the launcher (in the state
// folder when the launcher folder cannot be written, see support_files.h), named by the local time
// ("%Y-%m-%d %H-%M-%S.dmp"; a second crash in the same second replaces the file), and the process then
// ends by that same signal, so its exit status still tells what happened. Nothing is shown or printed.
// A folder or file that cannot be made means no dump; the process ends all the same.

#include <string>

#include "platform/crash_stack_guard.h"

namespace app {

// Installs the handlers for dumps into CrashDumpDir(install::GetModuleDir(), LauncherStateDir()). Call
// once, on the main thread, before any other thread exists: it also gives the main thread its alternate
// signal stack. Later calls do nothing.
void InstallCrashDumpHandler();

// The same with the dump folder given; its missing parents are made at crash time. An empty folder, or
// one too long for a path, installs nothing. For tests and for InstallCrashDumpHandler.
void InstallCrashDumpHandler(const std::string& dump_dir);

// Every thread that the launcher starts calls this first and keeps the guard until it returns, so that
// a stack overflow on that thread is dumped too (platform::StartWorkerThread does it for the workers). A thread without
// it is still dumped for every other fault, with the handler running on its own stack.
[[nodiscard]] inline platform::CrashStackGuard PrepareThreadForCrashDumps() { return platform::CrashStackGuard(); }

}  // namespace app
