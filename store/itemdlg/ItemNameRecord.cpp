/*
 * Reads a row's column 1 into the IID, with its status, and column 2 into the name, up to
 * kNameChars characters.
 */
#include "store/itemdlg/ItemNameRecord.h"

#include "platform/data/Command.h"

void CItemNameRecord::GetRow(const CCommand& command) {
    m_IID.status = command.GetInt32(1, m_IID.value);
    m_ItemName.Read(command, 2, kNameChars);
}
