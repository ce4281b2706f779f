// IRecordsetFields: the current row of a recordset, read field by field by name, as
// the editors' grids hand new rows to the record lists. C_Recordset implements it;
// the lists only read through it, so tests can hand them a row of their own.
//
// GetFieldValue clears `value` and fills it with the field's value and type (VT_I4
// for a 32-bit integer, VT_I2 for a 16-bit one, VT_BSTR for text, VT_BOOL, VT_NULL
// for an empty field), or answers a failure code when the row has no such field or
// cannot be read. A COLEDBException may also leave it; the lists show that one.
#pragma once

#include "platform/base/Types.h"
#include "platform/com/Variant.h"

#include <string>

class IRecordsetFields {
public:
    virtual ~IRecordsetFields() = default;
    virtual HRESULT GetFieldValue(const std::string& name, VARIANT* value) const = 0;
};
