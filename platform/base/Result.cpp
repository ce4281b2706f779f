/*
 * Turns result codes into names and texts. kResults lists HRESULTs with their names and, where
 * there is one, the system's text; kWin32 lists Win32 error numbers, which FindWin32 matches both
 * bare and in their 0x8007xxxx HRESULT wrapping. GetResultName and GetSystemMessageText look in
 * kResults first and fall back to the Win32 table, then to a hex number or an empty string.
 * GetWordedFailureText picks one of the program's own texts for a few storage and database
 * failures. Win32ErrorFromErrno turns a POSIX errno into a Win32 number.
 */
#include "platform/base/Result.h"

#include <cerrno>
#include <cstdio>

namespace {

// One known HRESULT: the code matched, the name GetResultName returns, and the text
// GetSystemMessageText returns.
struct ResultEntry {
    HRESULT code;
    const char* name;
    const char* text;   // the system's text, without its closing line break; null: none
};

// Searched front to back by FindResult, so when two entries share a code the earlier one wins. An
// entry with a null text still gives its name, but GetSystemMessageText gives an empty string for
// it. DB_E_RESOURCELOCKED carries kDatabaseInUseText, the same text GetWordedFailureText returns
// for that code.
constexpr ResultEntry kResults[] = {
    {S_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "Incorrect function."},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    {E_POINTER, "E_POINTER", "Invalid pointer"},
    {E_ABORT, "E_ABORT", "Operation aborted"},
    {E_FAIL, "E_FAIL", "Unspecified error"},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied."},
    {E_HANDLE, "E_HANDLE", "The handle is invalid."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough storage is available to complete this operation."},
    {E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    {CONNECT_E_NOCONNECTION, "CONNECT_E_NOCONNECTION", nullptr},
    {CONNECT_E_ADVISELIMIT, "CONNECT_E_ADVISELIMIT", nullptr},
    {CONNECT_E_CANNOTCONNECT, "CONNECT_E_CANNOTCONNECT", nullptr},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "Unknown name."},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "Member not found."},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch."},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "Invalid number of parameters."},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX", "Invalid index."},
    {STG_E_INVALIDPOINTER, "STG_E_INVALIDPOINTER", "Invalid pointer error."},
    {STG_E_MEDIUMFULL, "STG_E_MEDIUMFULL", "There is insufficient disk space to complete operation."},
    {STG_E_READFAULT, "STG_E_READFAULT", "A disk error occurred during a read operation."},
    {STG_E_WRITEFAULT, "STG_E_WRITEFAULT", "A disk error occurred during a write operation."},
    {STG_E_ACCESSDENIED, "STG_E_ACCESSDENIED", "Access Denied."},
    {STG_E_DOCFILECORRUPT, "STG_E_DOCFILECORRUPT", "The compound file is corrupt."},
    // OLE DB keeps its texts in its own message table, not the system's.
    {DB_S_ENDOFROWSET, "DB_S_ENDOFROWSET", nullptr},
    {DB_S_ERRORSOCCURRED, "DB_S_ERRORSOCCURRED", nullptr},
    {DB_E_BADACCESSORHANDLE, "DB_E_BADACCESSORHANDLE", nullptr},
    {DB_E_SCHEMAVIOLATION, "DB_E_SCHEMAVIOLATION", nullptr},
    {DB_E_CANTCONVERTVALUE, "DB_E_CANTCONVERTVALUE", nullptr},
    {DB_SEC_E_PERMISSIONDENIED, "DB_SEC_E_PERMISSIONDENIED", nullptr},
    {DB_E_NOCOMMAND, "DB_E_NOCOMMAND", nullptr},
    {DB_E_BADCOLUMNID, "DB_E_BADCOLUMNID", nullptr},
    {DB_E_PARAMNOTOPTIONAL, "DB_E_PARAMNOTOPTIONAL", nullptr},
    {DB_E_ERRORSINCOMMAND, "DB_E_ERRORSINCOMMAND", nullptr},
    {DB_E_NOTFOUND, "DB_E_NOTFOUND", nullptr},
    {DB_E_ERRORSOCCURRED, "DB_E_ERRORSOCCURRED", nullptr},
    {DB_E_DELETEDROW, "DB_E_DELETEDROW", nullptr},
    {DB_E_BADSTATUSVALUE, "DB_E_BADSTATUSVALUE", nullptr},
    {DB_E_MULTIPLESTATEMENTS, "DB_E_MULTIPLESTATEMENTS", nullptr},
    {DB_E_INTEGRITYVIOLATION, "DB_E_INTEGRITYVIOLATION", nullptr},
    {DB_E_NOTABLE, "DB_E_NOTABLE", nullptr},
    {DB_E_BADTABLEID, "DB_E_BADTABLEID", nullptr},
    {DB_E_DUPLICATETABLEID, "DB_E_DUPLICATETABLEID", nullptr},
    {DB_E_TABLEINUSE, "DB_E_TABLEINUSE", nullptr},
    {DB_E_CANCELED, "DB_E_CANCELED", nullptr},
    {DB_E_NOTSUPPORTED, "DB_E_NOTSUPPORTED", nullptr},
    {DB_E_BADORDINAL, "DB_E_BADORDINAL", nullptr},
    {DB_E_DATAOVERFLOW, "DB_E_DATAOVERFLOW", nullptr},
    {DB_E_RESOURCELOCKED, "DB_E_RESOURCELOCKED", kDatabaseInUseText},
    {XACT_E_NOTRANSACTION, "XACT_E_NOTRANSACTION", nullptr},
    {XACT_E_XTIONEXISTS, "XACT_E_XTIONEXISTS", nullptr},
};

// One Win32 error: the bare number, its name and its system text, stored without the closing line
// break like the HRESULT entries.
struct Win32Entry {
    long code;
    const char* name;
    const char* text;
};

// Holds only the bare numbers; FindWin32 strips the wrapping before searching, so each entry
// serves both forms.
constexpr Win32Entry kWin32[] = {
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND", "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND", "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED", "Access is denied."},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE", "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY", "Not enough storage is available to process this command."},
    {ERROR_INVALID_DATA, "ERROR_INVALID_DATA", "The data is invalid."},
    {ERROR_OUTOFMEMORY, "ERROR_OUTOFMEMORY", "Not enough storage is available to complete this operation."},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT", "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "ERROR_READ_FAULT", "The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION", "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION, "ERROR_LOCK_VIOLATION", "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "ERROR_HANDLE_EOF", "Reached the end of the file."},
    {ERROR_FILE_EXISTS, "ERROR_FILE_EXISTS", "The file exists."},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER", "The parameter is incorrect."},
    {ERROR_DISK_FULL, "ERROR_DISK_FULL", "There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER", "The data area passed to a system call is too small."},
    {ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME", "The specified path is invalid."},
    {ERROR_BAD_FILE_TYPE, "ERROR_BAD_FILE_TYPE", "The file type being saved or retrieved has been blocked."},
    {ERROR_FILE_TOO_LARGE, "ERROR_FILE_TOO_LARGE", "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS", "Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, "ERROR_MORE_DATA", "More data is available."},
    {ERROR_NO_MORE_ITEMS, "ERROR_NO_MORE_ITEMS", "No more data is available."},
    {ERROR_OPERATION_ABORTED, "ERROR_OPERATION_ABORTED", "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_BADDB, "ERROR_BADDB", "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "ERROR_BADKEY", "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "ERROR_CANTOPEN", "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "ERROR_CANTREAD", "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "ERROR_CANTWRITE", "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, "ERROR_KEY_DELETED", "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_TIMEOUT, "ERROR_TIMEOUT", "This operation returned because the timeout period expired."},
    {ERROR_CANT_ACCESS_FILE, "ERROR_CANT_ACCESS_FILE", "The file cannot be accessed by the system."},
};

// A linear search for an exact code match; null for any code not listed.
const ResultEntry* FindResult(HRESULT hr) {
    for (const ResultEntry& e : kResults)
        if (e.code == hr)
            return &e;
    return nullptr;
}

// Plain Win32 numbers and their HRESULT wrapping (0x8007xxxx) share one table.
const Win32Entry* FindWin32(HRESULT hr) {
    // -1 stands for a value that is neither a bare Win32 number nor a wrapped one.
    long code = -1;
    const auto u = static_cast<std::uint32_t>(hr);
    // Only 1 to 0xFFFF counts as bare, so zero never reaches the Win32 table. For a wrapped value
    // the low 16 bits are the number: 0x80070020 is looked up as 0x20.
    if (hr > 0 && hr < 0x10000)
        code = hr;
    else if ((u & 0xFFFF0000u) == 0x80070000u)
        code = static_cast<long>(u & 0xFFFFu);
    for (const Win32Entry& e : kWin32)
        if (e.code == code)
            return &e;
    return nullptr;
}

}  // namespace

// kResults is tried first, so a code listed there keeps its own name even when it also has the
// 0x8007 form.
std::string GetResultName(HRESULT hr) {
    if (const ResultEntry* e = FindResult(hr))
        return e->name;
    if (const Win32Entry* w = FindWin32(hr))
        return hr > 0 ? std::string(w->name) : "HRESULT_FROM_WIN32(" + std::string(w->name) + ")";
    // 16 bytes hold "0x" and eight hex digits plus the terminator. For example 0x1234 is in range
    // for the Win32 lookup, but if no entry matches it comes out as "0x00001234".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// Uses the same lookup order as GetResultName; a code found in kResults with a null text does not
// fall through to the Win32 table.
std::string GetSystemMessageText(HRESULT hr) {
    const char* text = nullptr;
    if (const ResultEntry* e = FindResult(hr))
        text = e->text;
    else if (const Win32Entry* w = FindWin32(hr))
        text = w->text;
    // The stored texts lack the closing line break, so "\r\n" is added here. An empty string means
    // there is no text, whether the code is unknown or its entry has a null text.
    return text ? std::string(text) + "\r\n" : std::string();
}

// Six codes have a text of the program's own, with the read and write faults sharing one; every
// other code answers null, so callers need their own fallback.
const char* GetWordedFailureText(HRESULT hr) {
    switch (hr) {
    case DB_E_RESOURCELOCKED: return kDatabaseInUseText;
    case STG_E_MEDIUMFULL: return kDiskFullText;
    case STG_E_READFAULT:
    case STG_E_WRITEFAULT: return kDiskErrorText;
    case STG_E_DOCFILECORRUPT: return kFileDamagedText;
    case DB_E_DATAOVERFLOW: return kValueTooLargeText;
    default: return nullptr;
    }
}

// Several errno values collapse into one Win32 number: EACCES, EPERM and EROFS all give
// ERROR_ACCESS_DENIED, and EBUSY and ETXTBSY give ERROR_SHARING_VIOLATION. Zero gives
// ERROR_SUCCESS.
long Win32ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_WRITE_FAULT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENAMETOOLONG: return ERROR_BAD_PATHNAME;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    // ENOSPC and every errno not listed above give ERROR_WRITE_FAULT, so the caller always gets a
    // Win32 number it can name.
    default: return ERROR_WRITE_FAULT;
    }
}
