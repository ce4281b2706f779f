// Renumbering display orders while a list loads. The lists whose entries the user
// orders (dosages, potencies, hold trays) number their entries 0, 1, 2, ... in the
// order they load and store the new numbers where the table held others. All rows
// are read first; the changed numbers are then written in one transaction, so the
// table never holds half a renumbering.
#pragma once

#include "platform/base/Types.h"

#include <string>
#include <vector>

class CCommand;
class CDataSource;

namespace displayorder {

struct Change {
    long id;
    long order;
};

// The stored order of a row (column `ordinal`), and whether it must be written for
// the row to have `position`: it differs, or it is NULL or unreadable.
bool NeedsWrite(const CCommand& row, std::size_t ordinal, long position);

// UPDATE table SET DisplayOrder = order WHERE keyColumn = id for every change, in one
// transaction. A failure is shown with the error records, nothing of the
// renumbering is kept, and its code returned. When the caller already runs a
// transaction on the database the writes join it, and so does their fate.
HRESULT WriteDisplayOrders(const CDataSource& source, const std::string& table,
                           const std::string& keyColumn, const std::vector<Change>& changes);

}  // namespace displayorder
