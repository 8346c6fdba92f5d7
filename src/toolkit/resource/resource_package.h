#pragma once
// The process-wide resource package: once registered, every layout, image and language file is read
// from it. The bytes are borrowed (the embedded skin lives as long as the process).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// Registers the ZIP archive that later reads use; a null or empty one leaves nothing registered.
void SetResourceZip(const void* data, std::size_t size);

// The named member of the registered package (see ZipArchive::Read); nothing when none is registered.
std::optional<std::string> LoadResource(std::string_view name);

}  // namespace toolkit
