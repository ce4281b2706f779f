// Dosages and potencies: the user's short named choices attached to a tested item
// (an amount, a strength), rows of tblDosages and tblPotencies kept in display
// order. The session database owns one list of each and loads them when it opens;
// the preference pages insert, rename, reorder and delete the rows themselves and
// then reload or adjust the lists.
//
// Contract of LoadList (both lists):
//  - The rows load by stored order, equal orders by identifier. When the first two
//    rows both have order 0 (orders never set) the rows load by identifier instead.
//  - Afterwards the orders in the list and in the table are 0, 1, 2, ... without gaps
//    or repeats: the numbers that changed are written in one transaction after all
//    rows were read. A failed write is shown and the list still loads.
//  - A failure to read is shown and returned with the list empty (or, when a later
//    fetch fails, with the entries read before); E_OUTOFMEMORY keeps those too.
// DeleteDosage and DeletePotency change the list only.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <string>

class CSessionDatabase;

class CDosage {
public:
    CDosage();
    ~CDosage();

    long GetId() const { return m_DosageId; }

    std::string m_Description;
    std::string m_DisplayName;
    long m_DisplayOrder = 0;   // 0-based position in the list after loading
    long m_DosageId = 0;       // 0 = not stored
};

class CPotency {
public:
    CPotency();
    ~CPotency();

    long GetId() const { return m_PotencyID; }

    std::string m_Description;
    std::string m_DisplayName;
    long m_DisplayOrder = 0;   // 0-based position in the list after loading
    long m_PotencyID = 0;      // 0 = not stored
};

class CDosageList : public CRecordList<CDosage> {
public:
    CDosageList();
    ~CDosageList() override;

    HRESULT LoadList(CSessionDatabase* db);
    void DeleteDosage(long dosageId);
};

class CPotencyList : public CRecordList<CPotency> {
public:
    CPotencyList();
    ~CPotencyList() override;

    HRESULT LoadList(CSessionDatabase* db);
    void DeletePotency(long potencyId);
};
