/*
 * Translates the registers the kernel saved for a signal handler into the dump's x86-64 context
 * record, and reads the processor's identity with the CPUID instruction. The context functions
 * work only from the ucontext_t passed in, so they describe the interrupted code, not the
 * handler's own frame. They allocate nothing, take no locks and keep no state between calls.
 */
#include "app/cpu_context.h"

#include <cpuid.h>

#include <cstring>

namespace app {

void FillCpuContext(const ucontext_t& context, CpuContext* out) {
  // Fields not assigned below stay zero instead of carrying stale memory into the dump.
  std::memset(out, 0, sizeof(*out));
  const greg_t* regs = context.uc_mcontext.gregs;
  auto reg = [regs](int index) { return static_cast<uint64_t>(regs[index]); };
  out->context_flags =
      minidump::kContextAmd64Control | minidump::kContextAmd64Integer | minidump::kContextAmd64Segments;
  // CSGSFS packs cs, gs and fs into its low three 16-bit fields.
  const uint64_t segments = reg(REG_CSGSFS);
  out->cs = static_cast<uint16_t>(segments);
  out->gs = static_cast<uint16_t>(segments >> 16);
  out->fs = static_cast<uint16_t>(segments >> 32);
  out->eflags = static_cast<uint32_t>(reg(REG_EFL));
  out->rax = reg(REG_RAX);
  out->rcx = reg(REG_RCX);
  out->rdx = reg(REG_RDX);
  out->rbx = reg(REG_RBX);
  out->rsp = reg(REG_RSP);
  out->rbp = reg(REG_RBP);
  out->rsi = reg(REG_RSI);
  out->rdi = reg(REG_RDI);
  out->r8 = reg(REG_R8);
  out->r9 = reg(REG_R9);
  out->r10 = reg(REG_R10);
  out->r11 = reg(REG_R11);
  out->r12 = reg(REG_R12);
  out->r13 = reg(REG_R13);
  out->r14 = reg(REG_R14);
  out->r15 = reg(REG_R15);
  out->rip = reg(REG_RIP);
  // Without a saved floating-point state, fxsave and mx_csr stay zero and the flag stays unset, so
  // a reader knows not to use them.
  if (context.uc_mcontext.fpregs != nullptr) {
    // The kernel's floating-point state begins with the FXSAVE image, which is what the dump holds.
    static_assert(sizeof(*context.uc_mcontext.fpregs) >= sizeof(out->fxsave));
    std::memcpy(out->fxsave, context.uc_mcontext.fpregs, sizeof(out->fxsave));
    out->mx_csr = context.uc_mcontext.fpregs->mxcsr;
    out->context_flags |= minidump::kContextAmd64FloatingPoint;
  }
}

uint64_t StackPointer(const ucontext_t& context) { return static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RSP]); }

uint64_t InstructionPointer(const ucontext_t& context) {
  return static_cast<uint64_t>(context.uc_mcontext.gregs[REG_RIP]);
}

void FillCpuInfo(minidump::SystemInfo* info) {
  unsigned eax, ebx, ecx, edx;
  // __get_cpuid returns 0 for an unsupported leaf; the fields of that leaf then keep the caller's
  // values.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    info->vendor_id[0] = ebx;  // the vendor text is spread over ebx, edx, ecx in that order
    info->vendor_id[1] = edx;
    info->vendor_id[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    info->version_information = eax;
    info->feature_information = edx;
    unsigned family = (eax >> 8) & 0xF;
    unsigned model = (eax >> 4) & 0xF;
    // The extended family counts only when the base family is 0xF, while the extended model forms
    // the high four bits of the model. For example, eax 0x906EA gives family 6, model 0x9E and
    // stepping 0xA, hence level 6 and revision 0x9E0A.
    if (family == 0xF) family += (eax >> 20) & 0xFF;
    if (family == 0x6 || family >= 0xF) model |= ((eax >> 16) & 0xF) << 4;
    info->processor_level = static_cast<uint16_t>(family);
    info->processor_revision = static_cast<uint16_t>(model << 8 | (eax & 0xF));
  }
}

}  // namespace app
