// The rows of a database file that name a parent the file lacks, found with the
// queries of the one table of references (store/core/References.h), the same for
// every table: "tblDESCR.IID 3; tblCS.CID 1", or "" when every row has its parent.
#pragma once

#include "store/core/References.h"
#include "testing/DatabaseFixture.h"

#include <string>

namespace tovtest {

inline std::string RowsWithoutParent(const std::string& path, ReferenceDatabase database) {
    std::string found;
    for (const Reference& reference : References(database)) {
        const std::string count = QueryScalar(path, OrphanQuery(reference));
        if (count != "0")
            found += (found.empty() ? "" : "; ") + std::string(reference.table) + "." + reference.column + " " + count;
    }
    return found;
}

}  // namespace tovtest
