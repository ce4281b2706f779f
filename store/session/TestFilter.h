// Test filters (mitigating filters): named conditions under which items are tested,
// which the tester ticks before testing; rows of tblMitigatingFilters. The session
// database owns one list and loads it when it opens.
//
// Contract:
//  - LoadList loads by stored order (equal orders in the order the rows were added)
//    and keeps the orders as stored; every filter loads unticked (active flag 0).
//  - AddNewFilter stores the name cut to 50 characters and the given order, and
//    appends a filter that keeps the name in full.
//  - DeleteFilter changes the list only.
//  - Failures are shown with the error records.
#pragma once

#include "platform/base/RecordList.h"
#include "platform/base/Types.h"

#include <string>

class CSessionDatabase;

class CTestFilter {
public:
    CTestFilter();
    ~CTestFilter();
    CTestFilter(const CTestFilter&) = default;
    CTestFilter& operator=(const CTestFilter&) = default;   // all six fields

    long GetId() const { return m_FilterID; }

    std::string m_Description;
    std::string m_DisplayName;
    long m_DisplayOrder = 0;
    long m_FilterID = 0;   // 0 = not stored
    int m_BuiltIn = 0;     // from the 16-bit column; kept for the program
    int m_bActive = 0;     // 1 while ticked for testing; never stored
};

class CFilterList : public CRecordList<CTestFilter> {
public:
    CFilterList();
    ~CFilterList() override;

    // 0, or the read failure (shown); E_FAIL without a database, the list empty.
    HRESULT LoadList(CSessionDatabase* db);
    // The new filter (owned by the list), or null without a database or on failure.
    CTestFilter* AddNewFilter(CSessionDatabase* db, const char* name, int displayOrder);
    // 1 when a listed filter with that identifier was removed and deleted.
    int DeleteFilter(long filterId);

    // The five columns of tblMitigatingFilters in order, by display order.
    static const char* const kDefaultCommand;
};
