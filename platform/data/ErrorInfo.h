// The thread's current error object: the error records a failing call leaves behind
// for the caller to show, as an OLE DB provider leaves them. Every failing call of
// this layer replaces the object with exactly one record; every successful call
// that returns a result code clears it. GetErrorInfo hands the records over and
// clears the object (a second call finds none), ClearErrorInfo drops them. The
// object belongs to the calling thread; other threads never see it.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Types.h"

#include <string>
#include <vector>

// Source text of the records this layer writes.
inline constexpr const char* kDataErrorSource = "Tovric data";

struct ErrorRecord {
    HRESULT hr = 0;
    std::string source;
    std::string description;
    std::string helpFile;
    DWORD helpContext = 0;
    GUID guid{};
};

// Replaces the current error object by one holding these records (none: cleared).
void SetErrorRecords(std::vector<ErrorRecord> records);
// Appends a record to the current error object, creating it when there is none.
void AddErrorRecord(ErrorRecord record);
// Moves the current records into `records` and clears the object: S_OK when there
// was an error object, S_FALSE (and an empty list) when there was none.
HRESULT GetErrorInfo(std::vector<ErrorRecord>& records);
void ClearErrorInfo();

// For the layer's own calls: replace the error object by one record with this
// layer's source and return hr.
HRESULT ReportDataError(HRESULT hr, const GUID& iid, std::string description);
