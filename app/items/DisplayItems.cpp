#include "app/items/DisplayItems.h"

#include "platform/base/Strings.h"

#include <algorithm>

CTraceDisplayItem::CTraceDisplayItem(int index, std::string text, int x, int y, int kind, void* data)
    : m_bounds{x, y + 20, x + 100, y}, m_nIndex(index), m_nKind(kind), m_strText(std::move(text)), m_pData(data) {}

std::string CTraceDisplayItem::GetDebugText() const {
    return StrFormat("Item %s at (%d,%d,%d,%d)", m_strText.c_str(), m_bounds.left, m_bounds.top, m_bounds.right,
                     m_bounds.bottom);
}

CItem* CTraceDisplayItem::GetItem() const {
    if (m_nKind != kItem)
        return nullptr;
    const CItemListData* data = GetListData();
    return data != nullptr ? data->m_pItem : nullptr;
}

CTraceDisplayItem* CDisplayItemSet::Add(std::unique_ptr<CTraceDisplayItem> entry) {
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void CDisplayItemSet::Remove(const CTraceDisplayItem* entry) {
    std::erase_if(m_entries, [entry](const auto& held) { return held.get() == entry; });
}

int CDisplayItemSet::IndexOf(const CTraceDisplayItem* entry) const {
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) == entry)
            return i;
    return -1;
}

int CDisplayItemSet::Next(int position) const {
    const int count = GetCount();
    return count == 0 ? -1 : ((position + 1) % count + count) % count;
}

int CDisplayItemSet::Previous(int position) const {
    const int count = GetCount();
    return count == 0 ? -1 : ((position - 1) % count + count) % count;
}
