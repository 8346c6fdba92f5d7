#include "toolkit/a11y/sd_bus_api.h"

#include <dlfcn.h>

// Object tables (SD_BUS_VTABLE_START) take the address of this marker, by which a program linked with
// libsystemd requires one that knows their format; with the library loaded later, the program carries
// the marker itself and LoadSdBus asks the library for its own.
extern "C" const unsigned sd_bus_object_vtable_format = 242;

namespace toolkit::a11y {
namespace {

SdBusApi api;

bool Load() {
  void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library || !::dlsym(library, "sd_bus_object_vtable_format")) return false;
  bool complete = true;
#define SD_BUS_API_LOAD(name)                                               \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name)); \
  complete = complete && api.name;
  SD_BUS_API_FUNCTIONS(SD_BUS_API_LOAD)
#undef SD_BUS_API_LOAD
  return complete;
}

}  // namespace

bool LoadSdBus() {
  static const bool loaded = Load();
  return loaded;
}

const SdBusApi& Sd() { return api; }

}  // namespace toolkit::a11y
