// The item database of the item benches: the fixture's generated items (with the
// attribute tree and the items' links) at a path of the bench's scratch folder.
#pragma once

#include "platform/base/Result.h"
#include "store/item/tests/ItemFixture.h"

#include <cstdio>
#include <string>

namespace bench {

// False, said on stderr, when the database cannot be made.
inline bool MakeItemBenchDatabase(const std::string& path, int items) {
    itemfixture::ItemFixtureOptions options;
    options.items = items;
    if (SUCCEEDED(itemfixture::MakeItemDatabase(path, options)))
        return true;
    std::fprintf(stderr, "could not build the item database\n");
    return false;
}

}  // namespace bench
