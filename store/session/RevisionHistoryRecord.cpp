/*
 * Reads the rows of tblRevisionHistory through a command opened on the record's own session, and
 * parses version texts into numbers. Open and MoveNext each clear the fields first, then hand the
 * fetch result to ReadRow. ReadRow copies the columns only when a row was fetched, so a failed
 * fetch or the end of the rows leaves the fields cleared. Close releases the command before the
 * session it runs on.
 */
#include "store/session/RevisionHistoryRecord.h"

#include "platform/base/Result.h"
#include "platform/data/DataSource.h"
#include "store/session/SessionRows.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

using namespace sessionrows;

}  // namespace

const char* const CRevisionHistoryRecord::kDefaultCommand =
    " \tSELECT \t\tRev_id, \t\tRev_ver, \t\tRev_desc, \t\tRev_author, \t\tRev_date, \t\tRev_memo  "
    "\t\tFROM tblRevisionHistory";

CRevisionHistoryRecord::CRevisionHistoryRecord() = default;
CRevisionHistoryRecord::~CRevisionHistoryRecord() = default;

HRESULT CRevisionHistoryRecord::Open(const CDataSource& source) {
    ClearRecord();
    HRESULT hr = OpenQuery(source, m_session, m_command, kDefaultCommand);
    if (SUCCEEDED(hr))
        hr = m_command.MoveFirst();
    // A failed OpenQuery or MoveFirst reaches ReadRow as well, which returns it with the fields
    // still cleared.
    return ReadRow(hr);
}

HRESULT CRevisionHistoryRecord::MoveNext() {
    ClearRecord();
    return ReadRow(m_command.MoveNext());
}

void CRevisionHistoryRecord::Close() {
    m_command.Close();
    m_session.Close();
}

void CRevisionHistoryRecord::ClearRecord() {
    m_Rev_id = 0;
    m_Rev_ver.clear();
    m_Rev_desc.clear();
    m_Rev_author.clear();
    m_Rev_date = COleDateTime();
    m_Rev_memo.clear();
}

HRESULT CRevisionHistoryRecord::ReadRow(HRESULT fetch) {
    // DB_S_ENDOFROWSET is a success code but not S_OK, so it is returned here and no column is
    // read.
    if (fetch != S_OK)
        return fetch;
    m_Rev_id = Long(m_command, 1);
    m_Rev_ver = Text(m_command, 2, 50);
    m_Rev_desc = Text(m_command, 3, 255);
    m_Rev_author = Text(m_command, 4, 50);
    m_Rev_date = Date(m_command, 5);
    m_Rev_memo = Text(m_command, 6, 1023);
    return S_OK;
}

int CRevisionHistoryRecord::RevisionNumber(const std::string& version) {
    std::size_t i = 0;
    while (i < version.size() && std::isspace(static_cast<unsigned char>(version[i])))
        ++i;
    bool negative = false;
    if (i < version.size() && (version[i] == '+' || version[i] == '-'))
        negative = version[i++] == '-';
    long long value = 0;
    for (; i < version.size() && std::isdigit(static_cast<unsigned char>(version[i])); ++i)
        value = std::min<long long>(value * 10 + (version[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -value : value);
}
