#include "toolkit/a11y/sd_bus_api.h"

#include "platform/shared_library.h"

// Object tables (SD_BUS_VTABLE_START) take the address of this marker, by which a program linked with
// libsystemd requires one that knows their format; with the library loaded later, the program carries
// the marker itself and LoadSdBus asks the library for its own.
extern "C" const unsigned sd_bus_object_vtable_format = 242;

namespace toolkit::a11y {
namespace {

bool Take(SdBusApi& api) {
  platform::SharedLibrary library("libsystemd.so.0");
  if (!library.Symbol("sd_bus_object_vtable_format")) return false;
  SD_BUS_API_FUNCTIONS(PLATFORM_TAKE_FUNCTION)
  return library.complete();
}

using Table = platform::LibraryTable<SdBusApi, Take>;

}  // namespace

bool LoadSdBus() { return Table::Load(); }
const SdBusApi& Sd() { return Table::functions(); }

}  // namespace toolkit::a11y
