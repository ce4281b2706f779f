// Two folders. The program folder is the running executable's folder: the
// programs, shared libraries, templates and default databases, which the programs
// only read. The application folder holds the user's data: the ini file shared by
// all programs, the databases, logs and export folders. Keeping them apart means
// that rebuilding, reinstalling or deleting the programs never touches a
// practice's data.
#pragma once

#include <string>
#include <vector>

// The running program's folder (of its executable, not of the library that asks)
// with a trailing "/". TOVRIC_PROGRAM_FOLDER, when set and not empty, names
// another folder; the test harness gives each test a program folder of its own.
std::string GetProgramFolder();

// The folder part of an executable's path: cut at the last "/" and add one "/";
// a path without any "/" is kept whole and gets the "/" appended.
std::string ProgramFolderFromModulePath(const std::string& modulePath);

// The application folder with a trailing "/".
//   - TOVRIC_APP_FOLDER, when set and not empty (tests, or a user who keeps the
//     data elsewhere). A folder there that holds nothing yet is made ready as the
//     default one is, at the first call in a process that sees it so; any other
//     (one that holds anything, or none at all) is used as it stands.
//   - Otherwise "Tovric/" in the user's data folder: $XDG_DATA_HOME when it is an
//     absolute path, else ~/.local/share. The first call in a process makes it
//     ready with EnsureApplicationFolder.
//   What cannot be done is written to standard error, and the programs then ask
//   for a missing database as they do for any database file that is gone.
std::string GetApplicationFolder();

// The databases a new application folder starts with, copied from the program
// folder.
inline constexpr const char* kDefaultDatabases[] = {"session.mdb", "protocol.mdb", "item.mdb"};

// Creates `folder` (given with a trailing "/") where it is missing, each folder
// made with mode 0700, and copies each default database that `folder` lacks from
// `programFolder`. Whatever already has a default database's name (a file, a
// link, even a broken one) is left as it is. A copy is written under a temporary
// name and linked to its own name only when complete and only while that name is
// free, so two programs starting at once neither replace each other's file nor
// leave half a file. Such temporary copies that a program left behind, killed or
// ended while copying, are removed first: those whose program has ended or that
// nobody has written to for a minute; another program's copy in progress stays.
// Returns one line for each thing that could not be done;
// empty when the folder holds all it should.
std::vector<std::string> EnsureApplicationFolder(const std::string& folder,
                                                 const std::string& programFolder);

// The user's private runtime folder, without a trailing "/": $XDG_RUNTIME_DIR when
// it is a real folder of this user that nobody else may write into, else a folder
// /tmp/tovric-<uid> of mode 0700 (made when missing) that the user owns; empty
// when there is none that is safe to use. What lives there (shared events, the
// port mappings of running simulators) is gone at the end of the user's session.
std::string GetPrivateRuntimeFolder();

// The ini file shared by all programs.
inline constexpr const char* kIniFileName = "Tovric.ini";
std::string GetIniFilePath();
