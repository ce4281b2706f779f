/*
 * Keeps each record's settings and status blocks in two process-wide maps, keyed by handles from
 * one shared counter, so a handle names a block in at most one map. AllocateInfoBlocks fills
 * whichever handle finds nothing, the lookups turn a handle back into a pointer, and
 * FreeInfoBlocks erases both entries.
 */
#include "serial_encoder/InfoBlocks.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace ostlink {

namespace {

struct BlockTable {
    std::unordered_map<std::uint32_t, std::unique_ptr<DCB>> settings;
    std::unordered_map<std::uint32_t, std::unique_ptr<COMSTAT>> status;
    std::uint32_t next = 1;

    bool Used(std::uint32_t handle) const {
        // Handle 0 is never issued, and a number still in either map is skipped once the counter
        // wraps.
        return handle == 0 || settings.count(handle) != 0 || status.count(handle) != 0;
    }
    std::uint32_t NewHandle() {
        while (Used(next))
            ++next;
        return next++;
    }
};

BlockTable& Table() {
    static BlockTable table;
    return table;
}

template <typename Block>
Block* Find(std::unordered_map<std::uint32_t, std::unique_ptr<Block>>& map, std::uint32_t handle) {
    auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second.get();
}

template <typename Block>
bool Allocate(std::unordered_map<std::uint32_t, std::unique_ptr<Block>>& map, std::uint32_t* handle) {
    // A handle that already finds a block keeps it, so allocating twice leaves one block.
    if (Find(map, *handle))
        return true;
    std::unique_ptr<Block> block(new (std::nothrow) Block{});
    if (!block)
        return false;
    BlockTable& table = Table();
    std::uint32_t h = table.NewHandle();
    try {
        map.emplace(h, std::move(block));
    } catch (...) {
        return false;
    }
    *handle = h;
    return true;
}

}  // namespace

DCB* SettingsBlock(const CommChannelInfo* info) { return Find(Table().settings, info->settingsBlock); }

COMSTAT* StatusBlock(const CommChannelInfo* info) { return Find(Table().status, info->statusBlock); }

bool AllocateInfoBlocks(CommChannelInfo* info) {
    BlockTable& table = Table();
    return Allocate(table.settings, &info->settingsBlock) && Allocate(table.status, &info->statusBlock);
}

void FreeInfoBlocks(CommChannelInfo* info) {
    BlockTable& table = Table();
    table.settings.erase(info->settingsBlock);
    table.status.erase(info->statusBlock);
    info->settingsBlock = 0;
    info->statusBlock = 0;
}

}  // namespace ostlink
