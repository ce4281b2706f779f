/*
 * Keeps the list of test filters in step with tblMitigatingFilters. LoadList clears the list and
 * appends one filter per row that LoadRows hands over. AddNewFilter stores a row first and appends
 * a filter only once the row is in. DeleteFilter touches the list alone.
 */
#include "store/session/TestFilter.h"

#include "platform/base/Result.h"
#include "platform/data/RowChange.h"
#include "store/core/OleDbErrors.h"
#include "store/core/PassedOver.h"
#include "store/session/SessionDatabase.h"
#include "store/session/SessionRows.h"

#include <memory>
#include <new>

namespace {

using namespace sessionrows;

// Column widths in characters: stored names and descriptions are cut to these.
constexpr std::size_t kNameWidth = 50;
constexpr std::size_t kDescriptionWidth = 255;

}  // namespace

CTestFilter::CTestFilter() = default;
CTestFilter::~CTestFilter() = default;

const char* const CFilterList::kDefaultCommand =
    "SELECT FilterID, DisplayName, DisplayOrder, Description, BuiltIn FROM tblMitigatingFilters "
    "ORDER BY DisplayOrder,FilterID";

CFilterList::CFilterList() : CRecordList<CTestFilter>(10) {}
CFilterList::~CFilterList() = default;

HRESULT CFilterList::LoadList(CSessionDatabase* db) {
    ClearList();
    if (!db)
        return E_FAIL;
    // A row whose FilterID reads 0 is passed over, named by its display name, and reported once
    // the rows end.
    CPassedOver passed("test filter", "test filters", "FilterID",
                       [](const CCommand& row) { return Text(row, 2, kNameWidth); });
    // E_OUTOFMEMORY from the row callback ends the loop and is returned as it is; filters already
    // appended stay listed.
    return LoadRows(db->m_dataSource, kDefaultCommand, {}, [this](const CCommand& row) {
        auto* filter = new (std::nothrow) CTestFilter;
        if (!filter)
            return E_OUTOFMEMORY;
        filter->m_FilterID = Long(row, 1);
        filter->m_DisplayName = Text(row, 2, kNameWidth);
        filter->m_DisplayOrder = Long(row, 3);
        filter->m_Description = Text(row, 4, kDescriptionWidth);
        // Read through Short, so a NULL or non-16-bit value reads 0.
        filter->m_BuiltIn = Short(row, 5);
        filter->m_bActive = 0;
        AddToEnd(filter);
        return S_OK;
    }, &passed);
}

CTestFilter* CFilterList::AddNewFilter(CSessionDatabase* db, const char* name, int displayOrder) {
    if (!db)
        return nullptr;
    // A null name becomes empty text, which TextValue stores as empty text, not NULL.
    const std::string fullName = name ? name : "";
    const std::vector<CColumnValue> values = {
        {"FilterID", CDBValue::Ignore()},
        {"DisplayName", TextValue(fullName, kNameWidth)},
        {"DisplayOrder", CDBValue::Integer(displayOrder)},
        {"Description", CDBValue::Ignore()},
        {"BuiltIn", CDBValue::Integer(0)},
    };
    CSession session;
    std::int64_t key = 0;
    HRESULT hr = AddRow(db->m_dataSource, session, "tblMitigatingFilters", values, key);
    if (FAILED(hr))
        return nullptr;
    auto* filter = new (std::nothrow) CTestFilter;
    if (!filter)
        return nullptr;   // the row stays in the table
    filter->m_FilterID = static_cast<long>(key);
    filter->m_DisplayOrder = displayOrder;
    // The full name is kept: a 60-character name is stored as 50 characters but listed with all
    // 60.
    filter->m_DisplayName = fullName;
    AddToEnd(filter);
    return filter;
}

int CFilterList::DeleteFilter(long filterId) {
    // Only the list changes; the stored row stays.
    return DeleteItemFromId(filterId) ? 1 : 0;
}
