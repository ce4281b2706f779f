#include "platform/data/ErrorInfo.h"

#include "platform/base/Result.h"

#include <utility>

namespace {

// The thread's error object; no records means there is none.
std::vector<ErrorRecord>& Current() {
    thread_local std::vector<ErrorRecord> records;
    return records;
}

// Whether the thread's error object may hold records. Every successful call
// clears the object, once per row of a query; with this flag it does so without
// reaching the object, whose access goes through its initialisation guard and
// the dynamic linker. A plain variable of the initial-exec model is one load
// (the programs link this library; none opens it at run time).
[[gnu::tls_model("initial-exec")]] thread_local bool t_mayHoldRecords = false;

}  // namespace

void SetErrorRecords(std::vector<ErrorRecord> records) {
    Current() = std::move(records);
    t_mayHoldRecords = true;
}

void AddErrorRecord(ErrorRecord record) {
    Current().push_back(std::move(record));
    t_mayHoldRecords = true;
}

HRESULT GetErrorInfo(std::vector<ErrorRecord>& records) {
    records.clear();
    if (Current().empty())
        return S_FALSE;
    records.swap(Current());
    t_mayHoldRecords = false;
    return S_OK;
}

void ClearErrorInfo() {
    if (!t_mayHoldRecords)
        return;
    Current().clear();
    t_mayHoldRecords = false;
}

HRESULT ReportDataError(HRESULT hr, const GUID& iid, std::string description) {
    ErrorRecord record;
    record.hr = hr;
    record.source = kDataErrorSource;
    record.description = std::move(description);
    record.guid = iid;
    std::vector<ErrorRecord> records;
    records.push_back(std::move(record));
    SetErrorRecords(std::move(records));
    return hr;
}
