// Result codes: the 32-bit HRESULT values the system passes between layers, with
// the names and the system texts the error boxes show. A code without a system text
// yields an empty text, as the Windows message table does.
#pragma once

#include "platform/base/Types.h"

#include <string>

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT MakeHResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

// Win32 error numbers (the registry store and file helpers return these).
constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_PATH_NOT_FOUND = 3;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr long ERROR_INVALID_DATA = 13;
constexpr long ERROR_OUTOFMEMORY = 14;
constexpr long ERROR_WRITE_FAULT = 29;
constexpr long ERROR_READ_FAULT = 30;
constexpr long ERROR_SHARING_VIOLATION = 32;
constexpr long ERROR_LOCK_VIOLATION = 33;
constexpr long ERROR_HANDLE_EOF = 38;
constexpr long ERROR_FILE_EXISTS = 80;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_DISK_FULL = 112;
constexpr long ERROR_INSUFFICIENT_BUFFER = 122;
constexpr long ERROR_BAD_PATHNAME = 161;
constexpr long ERROR_BAD_FILE_TYPE = 222;
constexpr long ERROR_FILE_TOO_LARGE = 223;
constexpr long ERROR_ALREADY_EXISTS = 183;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_NO_MORE_ITEMS = 259;
constexpr long ERROR_OPERATION_ABORTED = 995;
constexpr long ERROR_BADDB = 1009;
constexpr long ERROR_BADKEY = 1010;
constexpr long ERROR_CANTOPEN = 1011;
constexpr long ERROR_CANTREAD = 1012;
constexpr long ERROR_CANTWRITE = 1013;
constexpr long ERROR_KEY_DELETED = 1018;
constexpr long ERROR_TIMEOUT = 1460;
constexpr long ERROR_CANT_ACCESS_FILE = 1920;

constexpr HRESULT HRESULT_FROM_WIN32(long error) {
    return error <= 0 ? static_cast<HRESULT>(error)
                      : MakeHResult((static_cast<std::uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// Generic COM codes.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT STG_E_INVALIDPOINTER = MakeHResult(0x80030009u);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070u);
constexpr HRESULT STG_E_READFAULT = MakeHResult(0x8003001Eu);
constexpr HRESULT STG_E_WRITEFAULT = MakeHResult(0x8003001Du);
constexpr HRESULT STG_E_ACCESSDENIED = MakeHResult(0x80030005u);
constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHResult(0x80030109u);

// OLE DB codes.
constexpr HRESULT DB_S_ENDOFROWSET = MakeHResult(0x00040EC6u);
constexpr HRESULT DB_S_ERRORSOCCURRED = MakeHResult(0x00040EDAu);
constexpr HRESULT DB_E_BADACCESSORHANDLE = MakeHResult(0x80040E00u);
constexpr HRESULT DB_E_SCHEMAVIOLATION = MakeHResult(0x80040E03u);
constexpr HRESULT DB_E_CANTCONVERTVALUE = MakeHResult(0x80040E07u);
constexpr HRESULT DB_SEC_E_PERMISSIONDENIED = MakeHResult(0x80040E09u);
constexpr HRESULT DB_E_NOCOMMAND = MakeHResult(0x80040E0Cu);
constexpr HRESULT DB_E_BADCOLUMNID = MakeHResult(0x80040E11u);
constexpr HRESULT DB_E_PARAMNOTOPTIONAL = MakeHResult(0x80040E10u);
constexpr HRESULT DB_E_ERRORSINCOMMAND = MakeHResult(0x80040E14u);
constexpr HRESULT DB_E_NOTFOUND = MakeHResult(0x80040E19u);
constexpr HRESULT DB_E_ERRORSOCCURRED = MakeHResult(0x80040E21u);
constexpr HRESULT DB_E_DELETEDROW = MakeHResult(0x80040E23u);
constexpr HRESULT DB_E_BADSTATUSVALUE = MakeHResult(0x80040E28u);
constexpr HRESULT DB_E_MULTIPLESTATEMENTS = MakeHResult(0x80040E2Eu);
constexpr HRESULT DB_E_INTEGRITYVIOLATION = MakeHResult(0x80040E2Fu);
constexpr HRESULT DB_E_NOTABLE = MakeHResult(0x80040E37u);
// The row changed behind the program since it was read: nothing was written.
constexpr HRESULT DB_E_CONCURRENCYVIOLATION = MakeHResult(0x80040E38u);
constexpr HRESULT DB_E_BADTABLEID = MakeHResult(0x80040E3Cu);
constexpr HRESULT DB_E_DUPLICATETABLEID = MakeHResult(0x80040E3Fu);
constexpr HRESULT DB_E_TABLEINUSE = MakeHResult(0x80040E40u);
constexpr HRESULT DB_E_CANCELED = MakeHResult(0x80040E4Eu);
constexpr HRESULT DB_E_NOTSUPPORTED = MakeHResult(0x80040E53u);
constexpr HRESULT DB_E_BADORDINAL = MakeHResult(0x80040E55u);
constexpr HRESULT DB_E_DATAOVERFLOW = MakeHResult(0x80040E57u);
// The file is locked by another program for longer than the program waits; the
// user reads kDatabaseInUseText.
constexpr HRESULT DB_E_RESOURCELOCKED = MakeHResult(0x80040E92u);
inline constexpr const char* kDatabaseInUseText = "The database is in use by another program. Please try again.";

// Failures of the disk or the file rather than of a statement. The user reads what
// happened and what was kept; SQLite's words go to the log. A failed write is rolled
// back whole, so the file holds what it held before the step.
inline constexpr const char* kDiskFullText =
    "The disk is full: the change was not saved, and the database keeps what it held before. "
    "Make room on the disk, then try again.";
inline constexpr const char* kDiskErrorText =
    "The disk reported an error while the database was read or written: the change was not saved, "
    "and the database keeps what it held before. Check the disk, then try again.";
inline constexpr const char* kFileDamagedText =
    "The database file is damaged: a part of it cannot be read. Nothing of it was taken and nothing "
    "in it was changed. Restore the file from a backup.";
inline constexpr const char* kValueTooLargeText =
    "A value is too large for the database: it was neither read nor written, and the database keeps "
    "what it held before.";

// The text the user reads for a failure of the disk or the file (a lock, a full or
// failing disk, a damaged file, a value beyond the bound), or null for any other code.
const char* GetWordedFailureText(HRESULT hr);

// Transaction codes.
constexpr HRESULT XACT_E_NOTRANSACTION = MakeHResult(0x8004D00Eu);
constexpr HRESULT XACT_E_XTIONEXISTS = MakeHResult(0x8004D013u);

// The code's symbolic name ("E_FAIL"), or its hexadecimal form ("0x80040E99").
std::string GetResultName(HRESULT hr);

// The system's message text for a result code or Win32 error number, ending in a
// line break as the system's texts do; empty when the system has no text for it.
std::string GetSystemMessageText(HRESULT hr);

// The Win32 error number for an errno value (ENOENT gives ERROR_FILE_NOT_FOUND).
long Win32ErrorFromErrno(int err);
