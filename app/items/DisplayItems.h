// The entries of the item grid: CTraceDisplayItem (one entry: its text, kind, place in
// the grid, selection and hover state, and what it stands for), CItemListData (the
// record behind an item or message entry) and CDisplayItemSet (the entries in display
// order, owning them). The item display model creates, lays out and deletes them.
//
// Bounds are in the list view's logical units with y growing upward: `top` is above
// `bottom`, so an entry's rectangle is x in [left, right), y in [bottom, top).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CItem;
class CAttributeTreeNode;

// The record behind an item or message entry; the item is not owned (the message
// entry has none).
class CItemListData {
public:
    CItem* m_pItem = nullptr;
    long m_nFilterId = 0;
    long m_nPotencyId = 0;
    long m_nDosageId = 0;
};

struct CItemBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Contains(int x, int y) const { return x >= left && x < right && y >= bottom && y < top; }
    bool IsEmpty() const { return left == right || top == bottom; }
};

class CTraceDisplayItem {
public:
    enum Kind { kFolder = 1, kBack = 2, kItem = 3, kMessage = 4 };
    enum State { kHovered = 1, kSelected = 2 };

    CTraceDisplayItem() = default;
    // `data` is a CItemListData for items and messages, the CAttributeTreeNode to open
    // for folders and back entries.
    CTraceDisplayItem(int index, std::string text, int x, int y, int kind, void* data);

    // New state = (state OR set) AND NOT clear.
    void SetState(int set, int clear) { m_nState = (m_nState | set) & ~clear; }
    bool HitTest(int x, int y) const { return m_bounds.Contains(x, y); }
    std::string GetDebugText() const;

    bool IsSelected() const { return (m_nState & kSelected) != 0; }
    bool IsHovered() const { return (m_nState & kHovered) != 0; }
    CItemListData* GetListData() const {
        return m_nKind == kItem || m_nKind == kMessage ? static_cast<CItemListData*>(m_pData) : nullptr;
    }
    CAttributeTreeNode* GetNode() const {
        return m_nKind == kFolder || m_nKind == kBack ? static_cast<CAttributeTreeNode*>(m_pData) : nullptr;
    }
    // The item of an item entry, or none.
    CItem* GetItem() const;

    CItemBounds m_bounds;
    int m_nIndex = 0;
    int m_nKind = 0;
    std::string m_strText;
    void* m_pData = nullptr;
    int m_nRow = 0;
    int m_nColumn = 0;
    int m_nState = 0;
    bool m_bVisible = true;
};

// The entries in display order; the set owns them.
class CDisplayItemSet {
public:
    CTraceDisplayItem* Add(std::unique_ptr<CTraceDisplayItem> entry);
    // Removes (and deletes) every occurrence of `entry`.
    void Remove(const CTraceDisplayItem* entry);
    int IndexOf(const CTraceDisplayItem* entry) const;
    // The next (or previous) entry after (before) `position`, wrapping around; -1 when empty.
    int Next(int position) const;
    int Previous(int position) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CTraceDisplayItem* Get(int index) const { return m_entries[static_cast<std::size_t>(index)].get(); }
    void RemoveAll() { m_entries.clear(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::unique_ptr<CTraceDisplayItem>> m_entries;
};
