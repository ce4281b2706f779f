/*
 * Returns the built-in bank bytes for "MATFILE" 257, and an empty span otherwise.
 */
#include "encoder_server/engine/ZRTResources.h"

std::span<const std::uint8_t> ZRTFindResource(std::string_view type, int id) {
    if (type == "MATFILE" && id == 257)
        return {zrtresource::kMATFILE257, zrtresource::kMATFILE257Size};
    return {};
}
