// Showing OLE DB failures to the user.
//
// A lock that another program held for longer than the program waits (a record
// with DB_E_RESOURCELOCKED) is shown by both functions below as one worded box,
// kDatabaseInUseText with the program's name and a warning icon, in place of the
// records: the statement and SQLite's words are in the log already. So are a full
// or failing disk, a damaged file and a value beyond the length limit, with their
// texts of GetWordedFailureText and an error icon.
//
// DisplayOLEDBErrorRecords shows the records of the thread's current error object,
// one message box per record in record order, and takes them (the error object is
// cleared). Without an error object it shows one box, "No OLE DB Error Information
// found: hr = 0x80004005". The code passed in is not shown: the records describe the
// failure. Every box is captioned "OLE DB Error Message", has an OK button and no
// owner, and its text is cut to 2047 bytes (never inside a character).
//
// COLEDBException carries a failing object and the interface identifier of the call
// that failed from the place of failure to a handler; it holds a reference to the
// object for as long as it lives. ShowOLEDBException is that handler: it shows the
// object's error records in CErrorsDialog, modally and without parent.
// ShowCaughtException, called inside a catch block, shows a caught COLEDBException
// and drops any other std::exception quietly, as the database code handles the
// exceptions of a failed operation; other exceptions travel on.
//
// CGatheredErrors: while one lives on a thread, DisplayOLEDBErrorRecords there shows
// no box for the failures it gathers; it keeps the words of the first and the codes
// of all, writes each to the log, and its owner tells the user of them once, in words
// (or with ShowFirst, as the first of them would have been shown), however often the
// same failure came. It gathers the refusals of one write (a
// trigger or a constraint of the file, a value too large), and also the failures
// of the disk or the file when it gathers everything; else those are shown at once.
#pragma once

#include "platform/base/Guid.h"
#include "platform/base/Result.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

struct ErrorRecord;

void DisplayOLEDBErrorRecords(HRESULT hrErr = S_OK);

class CGatheredErrors {
public:
    explicit CGatheredErrors(bool everything = false);
    ~CGatheredErrors();
    CGatheredErrors(const CGatheredErrors&) = delete;
    CGatheredErrors& operator=(const CGatheredErrors&) = delete;

    // Takes the records of one display: true when they were gathered, not shown.
    bool Gather(const std::vector<ErrorRecord>& records);
    // Whether a failure with this code was gathered.
    bool Has(HRESULT hr) const;
    // What the user reads of the first failure gathered: the database's own words
    // without the statement they were said of; empty when none was gathered.
    std::string FirstReason() const;
    // Whether failures of more than one kind were gathered.
    bool Several() const { return m_kinds > 1; }
    // Shows the first failure gathered as DisplayOLEDBErrorRecords would have shown
    // it; nothing when none was gathered. Call it once the gathering has stopped.
    void ShowFirst() const;
    // Each reason gathered, in the order first met, with the number of displays
    // (one a refused write) that gave it.
    const std::vector<std::pair<std::string, int>>& Reasons() const { return m_reasons; }
    // Ends the gathering before the object goes; what it gathered stays readable.
    void Stop();

private:
    bool m_everything;
    std::vector<HRESULT> m_codes;
    std::string m_first;
    std::vector<ErrorRecord> m_firstRecords;
    std::vector<std::pair<std::string, int>> m_reasons;
    int m_kinds = 0;
    bool m_gathering = true;
    CGatheredErrors* m_previous;
};

// Whether a CGatheredErrors gathers on this thread now: a failure said in other
// words than its records is then left to it too, so that no box comes while its
// owner's write runs.
bool GatheringErrors();

// The text of one record's box, cut as the box shows it.
std::string FormatOLEDBErrorRecord(const std::string& source, const std::string& description,
                                   const std::string& helpFile, DWORD helpContext, const GUID& guid);

class COLEDBException : public std::exception {
public:
    COLEDBException() = default;
    COLEDBException(IUnknown* pUnk, const IID& iid) : m_pUnknown(pUnk), m_iid(iid) {}

    const char* what() const noexcept override { return "OLE DB error"; }

    CComPtr<IUnknown> m_pUnknown;
    IID m_iid{};
};

void ShowOLEDBException(const COLEDBException& e);
void ShowCaughtException();
