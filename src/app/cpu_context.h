#pragma once
// The interrupted thread's registers, taken from a signal handler's context, in the dump's layout for
// the processor this program is built for.

#include <ucontext.h>

#include <cstdint>

#include "app/minidump_format.h"

namespace app {

#if defined(__x86_64__)
using CpuContext = minidump::ContextAmd64;
constexpr uint16_t kCpuArchitecture = minidump::kCpuArchitectureAmd64;
#else
#error "Crash dumps are written for x86-64 only"
#endif

// Async-signal-safe, like the two accessors below.
void FillCpuContext(const ucontext_t& context, CpuContext* out);
uint64_t StackPointer(const ucontext_t& context);
uint64_t InstructionPointer(const ucontext_t& context);

// The processor's identification (vendor, family, model, stepping, features) for the system information.
void FillCpuInfo(minidump::SystemInfo* info);

}  // namespace app
