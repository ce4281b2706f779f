// Private-profile (ini) files with the behaviour programs written for Windows
// expect of GetPrivateProfileString and friends.
//
// Reading: section and key names compare case-insensitively; blanks around names
// and values are trimmed; a value enclosed in a matching pair of double (or single)
// quotes comes back without them. A read into a buffer of `size` characters copies
// at most size-1 characters and a terminating zero and returns how many it copied.
// A missing file, section or key gives the default (null counts as "", trailing
// blanks removed); a key present with an empty value gives "" and returns 0, not the
// default. A null section lists the section names, a null key the key names of a
// section: each name zero-terminated, the list ended by one more zero; a list that
// does not fit is cut, closed with two zeros, and size-2 is returned.
//
// Writing: the file is created on the first write (its folder is not). A new
// section goes at the end, a new key after the last key line of its section, an
// existing key's line is replaced in place with the name spelled as in the file.
// A null value deletes the key, a null key the whole section. All other lines are
// kept byte for byte with their line endings; new lines end in "\r\n" when the file
// already uses it, else "\n". The change is made under an exclusive lock on a
// sidecar lock file and lands as one atomic rename, so programs sharing the file
// never lose each other's writes and readers never see half a file.
//
// Refused, with ERROR_INVALID_PARAMETER and nothing written: names and values that
// would not read back as written. That is any of them holding CR or LF (a value
// "x\r\n[SerialPorts]..." would add lines of its own), a section name holding ']',
// and a key that holds '=', starts with ';' or '[' (after its blanks) or is blank.
// An existing file that may not be written gives ERROR_ACCESS_DENIED and stays as it
// is: one without any write bit, for the superuser too (Windows' read-only attribute,
// how a practice locks its settings), or one this user may not open for writing. A
// write that changes nothing writes nothing.
//
// Only a regular file of at most kMaxTextFileSize bytes is read: at a FIFO, a
// device, a folder or a bigger file a read gives its default and a write fails, both
// with the reason (ERROR_BAD_FILE_TYPE, ERROR_ACCESS_DENIED, ERROR_FILE_TOO_LARGE). A
// write that would take the file beyond that size fails with ERROR_FILE_TOO_LARGE.
//
// A failing call leaves its Win32 error number for GetLastProfileError (per thread).
#pragma once

#include "platform/base/Types.h"

#include <string>

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                              DWORD size, const char* file);

// The whole value, however long; the default (trailing blanks removed) when the
// file, section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file);

// The leading decimal integer of the value (optional sign; 0 when there are no
// digits); the default when the key is missing or its value empty.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

// The Win32 error number of this thread's last failing profile call
// (ERROR_FILE_NOT_FOUND after a read that fell back to its default, or why the file
// could not be read; ERROR_MORE_DATA after a read cut to the buffer; the reason a
// write failed; ERROR_SUCCESS otherwise).
DWORD GetLastProfileError();
void SetLastProfileError(DWORD error);
