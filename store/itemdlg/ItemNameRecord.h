// CItemNameRecord: the two columns (IID, ItemName) through which the item dialogs
// read item lists and search results. A dialog opens a command with its own
// statement - a search statement of the item database or a list query - whose
// first two columns are the item's IID and name, and reads it row by row into
// this buffer. The name keeps at most kNameChars characters (the buffer of 256
// bytes less its terminating zero), by the stores' text rule
// (store/core/RecordText.h).
#pragma once

#include "store/item/ItemRecords.h"

#include <cstddef>
#include <cstdint>

class CCommand;

class CItemNameRecord {
public:
    static constexpr const char* kDefaultCommand = "SELECT IID, ItemName FROM tblITEM;";
    static constexpr std::size_t kNameChars = 255;

    void ClearRecord() { *this = CItemNameRecord(); }
    void GetRow(const CCommand& command);
    // The row's IID, 0 when the column holds none.
    long GetIID() const { return m_IID.Usable() ? m_IID.value : 0; }

    CNumberField<std::int32_t> m_IID;
    CTextField m_ItemName;
};
