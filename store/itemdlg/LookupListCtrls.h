// The four report lists of the item lookup dialog (LookupDlg.h), each bound to an
// item database through Initialize and reading it with its own statements:
//   CCharacterListCtrl  the attributes with the number of their link rows:
//                       "ID", "Type", "#Items", "Attribute Name"; item data the CID.
//   CStateListCtrl      the states of one attribute with their link counts and a
//                       used marker: "#Items", "*", "ID", "State Name"; item data
//                       the count.
//   CStepsListCtrl      the chosen search steps: "Attribute Name", "State Name";
//                       item data the step's condition key. Every step is also a
//                       search condition of the database under that key.
//   CItemListCtrl       owner data: the items a search statement finds, "IID" and
//                       "Item Name", texts from its own copies of the items.
//
// Contract:
//  - A count is the number of link rows (tblDESCR) of the attribute or state, so an
//    item linked to two states of one attribute counts twice for the attribute.
//  - A failure to read shows the OLE DB error records and leaves the list as far as
//    it was filled.
//  - Step keys come from a counter of the list that only grows, so a key never
//    repeats while the list lives, whichever steps were cleared: clearing a step
//    drops exactly its own condition. The list's destruction removes every search
//    condition of the database.
//  - The item list treats an empty statement as "nothing found", and a result whose
//    first row has IID 0 likewise; a double click with a selected row opens the
//    item's data sheet (RemedyViewDlg.h) modally, with the list as parent.
#pragma once

#include "platform/base/Types.h"
#include "widgets/ListCtrl.h"
#include "widgets/ListCtrlEx.h"

#include <memory>
#include <string>
#include <vector>

class CItem;
class CItemDatabase;

// What the four lists share: the database, their counts and selected row, and
// erasing and asking the selection one way.
template <class Base>
class CLookupListCtrl : public Base {
public:
    explicit CLookupListCtrl(QWidget* parent = nullptr);

    // Deletes every row and every column and repaints.
    void EraseList();
    // The first selected row, or -1.
    int GetSelectedItem() const;

protected:
    // Full-row select and grid lines.
    void SetLookupStyles();

    int m_nColumns = 0;
    int m_nItems = 0;
    int m_nSelected = -1;
    CItemDatabase* m_pDatabase = nullptr;   // not owned
};

extern template class CLookupListCtrl<CListCtrl>;
extern template class CLookupListCtrl<CListCtrlEx>;

class CCharacterListCtrl : public CLookupListCtrl<CListCtrl> {
public:
    explicit CCharacterListCtrl(QWidget* parent = nullptr) : CLookupListCtrl(parent) {}
    ~CCharacterListCtrl() override;

    int Initialize(CItemDatabase* db);
    // Selects the row (not focused) and shows it; its CID.
    long SelectChar(int row);

private:
    void LoadList();
};

class CStateListCtrl : public CLookupListCtrl<CListCtrlEx> {
public:
    explicit CStateListCtrl(QWidget* parent = nullptr) : CLookupListCtrl(parent) {}
    ~CStateListCtrl() override;

    int Initialize(CItemDatabase* db);
    bool IsInitialized() const { return m_bInitialized; }
    // The states of the attribute, markers empty.
    void LoadList(long cid);
    // Empties the marker of the first row showing exactly this state name.
    void ClearUsed(const std::string& stateName);
    // Empties every marker.
    void Reset();

private:
    void SetColumnWidths();

    bool m_bInitialized = false;
};

class CStepsListCtrl : public CLookupListCtrl<CListCtrl> {
public:
    explicit CStepsListCtrl(QWidget* parent = nullptr) : CLookupListCtrl(parent) {}
    // Removes every search condition of the database.
    ~CStepsListCtrl() override;

    int Initialize(CItemDatabase* db);
    // Appends the step and adds its search condition; the new row.
    int AddStep(long cid, const std::string& attributeName, const std::string& type, long csid,
                const std::string& stateName);

private:
    void LoadListItems();

    int m_nNextKey = 0;
};

class CItemListCtrl : public CLookupListCtrl<CListCtrlEx> {
public:
    explicit CItemListCtrl(QWidget* parent = nullptr);
    ~CItemListCtrl() override;

    // `search` set: the items `statement` finds ("IID", "Item Name"); else every
    // item of the database ("Item Name", "Alternate Name").
    int Initialize(CItemDatabase* db, int search, const std::string& statement);
    // Shows what the statement finds: the database result (S_OK for an empty one).
    HRESULT LoadListItems(const std::string& statement);
    void ClearMap();
    // The item copy shown in the row, or null.
    const CItem* GetRowItem(int row) const;

    // The data sheet of the selected item; nothing without a selection.
    void OnLButtonDblClk();

protected:
    void OnGetDispInfo(NMLVDISPINFO* info) override;

private:
    void SetRowCount();

    int m_bSearch = 0;
    std::vector<std::unique_ptr<CItem>> m_RowMap;   // row index -> the row's item
};
