// The widths of the databases' text columns, known in one place: the schemas the
// databases are made from (resources/*.sql) hold every text column to its width
// with a CHECK (length(<column>) <= <n>), and the build reads the widths from
// there into store/core/SchemaWidths.h, one struct per table:
//
//     LimitTextBox(firstName, widths::tblPatients::FirstName, "The first name");
//
// A width counts characters as SQLite's length() does: code points, so "é" written
// as "e" and a combining mark is two. Every text box that feeds a column stops at
// its width (widgets/TextLimit.h), so a box never holds what the file refuses or
// what the stores would cut.
#pragma once

#include "store/core/SchemaWidths.h"

#include <cstddef>
#include <string_view>

// The width of table.column in characters, letter case aside (as SQLite names
// them); 0 for a column the schemas hold to no width (a number, a blob, an unknown
// name). For the editors' grids, which know their columns by name.
std::size_t ColumnWidth(std::string_view table, std::string_view column);
