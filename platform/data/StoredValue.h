// The one conversion between what SQLite stores and what the layer hands out or
// takes in, shared by the recordsets: a stored value read as the variant its
// column's declared type asks for (the rule of Recordset.h), a value bound to a
// statement parameter, a value read from a statement column, and a variant a
// caller sets turned into a value to store.
#pragma once

#include "platform/base/Types.h"
#include "platform/com/Variant.h"
#include "platform/data/DBValue.h"

struct sqlite3_stmt;

// The kind a declared column type names (its first word, any letter case);
// VT_EMPTY for none or an unknown word.
VARTYPE KindOfDeclaredType(const char* declared);

// Binds v to parameter `pos` of the statement: an SQLite result code. Text and
// bytes are copied, or with inPlace bound where they are: the caller then keeps
// `v` alive and unmoved until the statement is reset for good or bound again.
int BindDBValue(sqlite3_stmt* stmt, int pos, const CDBValue& v, bool inPlace = false);

// The value of a column of the statement's current row.
CDBValue DBValueFromColumn(sqlite3_stmt* stmt, int column);

// A column's value (sqlite3_column_value) as read, kept with a copy of the stored
// value itself (CDBValue::GetStored): bound again, it is exactly what the row
// held. Taken before anything reads the column as text, which may convert it in
// place. False when no copy could be made (out of memory).
bool StoredDBValue(sqlite3_value* column, CDBValue& out);

// The value in the declared kind, or as stored when that kind cannot hold it;
// NULL is VT_NULL. `out` must be cleared. DISP_E_TYPEMISMATCH for bytes,
// E_OUTOFMEMORY when no text could be made; no error record either way.
HRESULT VariantFromDBValue(const CDBValue& value, VARTYPE declared, VARIANT* out);

// A variant as a value to store: numbers, Booleans (1 or 0, as the store writes
// them), dates, texts, arrays of bytes; empty and NULL are NULL. False for any
// other kind.
bool DBValueFromVariant(const VARIANT& value, CDBValue& out);
