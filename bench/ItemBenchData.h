// The item database of the item benches: the fixture's generated items (with the
// attribute tree and the items' links) at a path of the bench's scratch folder,
// their names keyed as in a file this program has written, so that a bench times
// the file's use, not its one keying when an older file is first opened.
#pragma once

#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "store/item/ItemNameClaim.h"
#include "store/item/tests/ItemFixture.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace bench {

// False, said on stderr, when the database cannot be made.
inline bool MakeItemBenchDatabase(const std::string& path, int items,
                                  std::size_t notesBytes = itemfixture::ItemFixtureOptions{}.notesBytes) {
    itemfixture::ItemFixtureOptions options;
    options.items = items;
    options.notesBytes = notesBytes;
    if (SUCCEEDED(itemfixture::MakeItemDatabase(path, options))) {
        CDataSource file;
        if (SUCCEEDED(file.OpenFromFile(path)) && KeyItemNames(file) == S_OK)
            return true;
    }
    std::fprintf(stderr, "could not build the item database\n");
    return false;
}

}  // namespace bench
