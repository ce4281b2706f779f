/*
 * Looks up a column's text width by scanning widths::kColumns for the first entry matching both
 * table and column, letter case aside; no match yields 0.
 */
#include "store/core/TextWidths.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameName(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::size_t ColumnWidth(std::string_view table, std::string_view column) {
    for (const widths::Column& entry : widths::kColumns)
        if (SameName(entry.table, table) && SameName(entry.column, column))
            return entry.chars;
    return 0;
}
