#pragma once
// The sd-bus functions the bridge uses, from libsystemd loaded when first needed (dlopen): a launcher
// that shows no window, or shows one while the desktop wants no assistive technologies, never loads it,
// so its start pays nothing for them. Without libsystemd there is simply no bridge.

#include <systemd/sd-bus.h>

#include "platform/shared_library.h"

namespace toolkit::a11y {

// clang-format off
#define SD_BUS_API_FUNCTIONS(X)                                                                            \
  X(sd_bus_add_fallback_vtable) X(sd_bus_add_object_vtable) X(sd_bus_call_method) X(sd_bus_error_free)     \
  X(sd_bus_error_set) X(sd_bus_flush) X(sd_bus_flush_close_unref) X(sd_bus_get_fd)                         \
  X(sd_bus_get_property_trivial) X(sd_bus_get_unique_name) X(sd_bus_message_append)                        \
  X(sd_bus_message_close_container) X(sd_bus_message_get_path) X(sd_bus_message_new_method_return)         \
  X(sd_bus_message_new_signal) X(sd_bus_message_open_container) X(sd_bus_message_read)                     \
  X(sd_bus_message_unref) X(sd_bus_new) X(sd_bus_open_user) X(sd_bus_process) X(sd_bus_reply_method_return) \
  X(sd_bus_send) X(sd_bus_set_address) X(sd_bus_set_bus_client) X(sd_bus_set_method_call_timeout)         \
  X(sd_bus_set_trusted) X(sd_bus_slot_unref) X(sd_bus_start)
// clang-format on

struct SdBusApi {
  SD_BUS_API_FUNCTIONS(PLATFORM_LIBRARY_FUNCTION)
};

// Loads libsystemd on the first call; false when it or one of the functions is missing.
bool LoadSdBus();
// The functions, once LoadSdBus() succeeded.
const SdBusApi& Sd();

}  // namespace toolkit::a11y
