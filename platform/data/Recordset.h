// C_Recordset: the rows of one query, read field by field by name as variants, the
// way the editors' grids and the item store's "load from recordset" operations see
// a row. It is a forward cursor over a statement on a session: Open runs the query
// and stands on the first row (EOF at once when there is none); MoveNext steps on,
// and past the last row EOF is true; MoveFirst runs the query again from the start.
// BOF is true before the first row only, that is when the result is empty.
//
// A field's value comes as the column's declared type says, so every program reads
// the same kind of variant from the same column whatever SQLite stored:
//   INTEGER, INT, LONG -> VT_I4       SMALLINT, SHORT -> VT_I2
//   TINYINT, BYTE -> VT_UI1           BOOLEAN, BOOL, BIT, YESNO -> VT_BOOL
//   FLOAT, SINGLE -> VT_R4            DOUBLE, REAL -> VT_R8
//   DATE, DATETIME -> VT_DATE         TEXT, VARCHAR, CHAR, MEMO -> VT_BSTR
// (the first word of the declared type, in any letter case). NULL is VT_NULL. A
// value the declared type cannot hold without loss (a text in an INTEGER column, a
// number too big for VT_I2), and a column without a declared type (an expression),
// comes as its stored kind: an integer as VT_I4, or VT_I8 when it needs 64 bits; a
// floating value as VT_R8; text as VT_BSTR. Booleans are VARIANT_TRUE for any
// non-zero value. Binary values cannot be read as variants yet (DISP_E_TYPEMISMATCH).
//
// Field names match without regard to ASCII letter case; with two fields of the same
// name the first wins. Results are the recordset's own codes: ADO_E_ITEMNOTFOUND for
// an unknown field name or index, ADO_E_NOCURRENTRECORD on EOF, ADO_E_OBJECTCLOSED
// when not open; a statement that fails gives the data layer's code and leaves one
// error record, as every call of this layer does. While it stands on a row the
// recordset holds the file's read lock, as a command does; past the last row it lets
// go. Close it when done.
#pragma once

#include "platform/base/Result.h"
#include "platform/com/Variant.h"
#include "platform/data/Connection.h"
#include "platform/data/DBValue.h"
#include "platform/data/RecordsetFields.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3_stmt;
class CSession;

// The recordset's failures, numbered as the platform's recordsets number them.
constexpr HRESULT ADO_E_ITEMNOTFOUND = MakeHResult(0x800A0CC1u);     // no such field
constexpr HRESULT ADO_E_NOCURRENTRECORD = MakeHResult(0x800A0BCDu);  // BOF or EOF
constexpr HRESULT ADO_E_OBJECTCLOSED = MakeHResult(0x800A0E78u);     // not open

class C_Recordset : public IRecordsetFields {
public:
    C_Recordset() = default;
    ~C_Recordset() override;
    C_Recordset(const C_Recordset&) = delete;
    C_Recordset& operator=(const C_Recordset&) = delete;

    // Runs `sql` (one statement; its '?' take `params` in order) on the session.
    // A recordset that was open is closed first.
    HRESULT Open(const CSession& session, std::string sql, std::vector<CDBValue> params = {});
    void Close();
    bool IsOpen() const { return m_stmt != nullptr; }

    bool IsEOF() const { return !m_onRow; }
    bool IsBOF() const { return m_empty; }
    HRESULT MoveFirst();
    // ADO_E_NOCURRENTRECORD when already past the last row.
    HRESULT MoveNext();

    long GetFieldCount() const;
    // The name of field `index` (0-based); empty when there is none.
    std::string GetFieldName(long index) const;
    // The value of a field of the current row into `value` (cleared first).
    HRESULT GetFieldValue(const std::string& name, VARIANT* value) const override;
    HRESULT GetFieldValue(long index, VARIANT* value) const;

private:
    HRESULT Step();
    HRESULT RunFromStart();

    std::shared_ptr<CConnection> m_connection;
    std::string m_text;
    std::vector<CDBValue> m_params;
    sqlite3_stmt* m_stmt = nullptr;
    std::vector<VARTYPE> m_declared;  // per field: the declared kind, VT_EMPTY for none
    bool m_onRow = false;
    bool m_empty = true;
};
