// The application folder: where every program of the system finds its ini file,
// databases, templates and export folders. All programs ship in one folder, so the
// ini file and the databases are shared by all of them.
#pragma once

#include <string>

// The running program's folder with a trailing "/". The environment variable
// TOVRIC_APP_FOLDER, when set and not empty, names another folder (tests, or a user
// who keeps the data apart from the programs).
std::string GetApplicationFolder();

// The folder part of an executable's path: cut at the last "/" and add one "/";
// a path without any "/" is kept whole and gets the "/" appended.
std::string ApplicationFolderFromModulePath(const std::string& modulePath);

// The ini file shared by all programs.
inline constexpr const char* kIniFileName = "Tovric.ini";
std::string GetIniFilePath();
