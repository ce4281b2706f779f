// The server's built-in resources, found by type and identifier as the server
// finds them in its own module. The only one is "MATFILE" 257, the built-in
// sample-delay filter banks, generated at build time (tools/ZRTFilterBankGen.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The resource's bytes; empty when there is none of that type and identifier.
std::span<const std::uint8_t> ZRTFindResource(std::string_view type, int id);

namespace zrtresource {
extern const std::uint8_t kMATFILE257[];
extern const std::size_t kMATFILE257Size;
}  // namespace zrtresource
