#include "platform/data/ErrorInfo.h"

#include "platform/base/Result.h"

#include <utility>

namespace {

// The thread's error object; no records means there is none.
std::vector<ErrorRecord>& Current() {
    thread_local std::vector<ErrorRecord> records;
    return records;
}

}  // namespace

void SetErrorRecords(std::vector<ErrorRecord> records) {
    Current() = std::move(records);
}

void AddErrorRecord(ErrorRecord record) {
    Current().push_back(std::move(record));
}

HRESULT GetErrorInfo(std::vector<ErrorRecord>& records) {
    records.clear();
    if (Current().empty())
        return S_FALSE;
    records.swap(Current());
    return S_OK;
}

void ClearErrorInfo() {
    Current().clear();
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
