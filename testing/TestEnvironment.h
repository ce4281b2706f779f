// Every test runs in folders of its own: an application folder (TOVRIC_APP_FOLDER),
// a program folder (TOVRIC_PROGRAM_FOLDER, where templates and default databases
// are found), a configuration folder (XDG_CONFIG_HOME, where the registry store
// lives), a data folder (XDG_DATA_HOME), a runtime folder (XDG_RUNTIME_DIR) and a
// home. Nothing a test does reaches the source tree, the build's program folder or
// the user's real home.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace tovtest {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }   // no trailing '/'
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Points the six environment variables at new, empty folders below one TempDir and
// puts the previous values back when it goes.
class IsolatedFolders {
public:
    IsolatedFolders();
    ~IsolatedFolders();
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

    const std::string& Root() const { return m_root.Path(); }
    std::string AppFolder() const { return m_root.Path() + "/app/"; }   // trailing '/'
    std::string ProgramFolder() const { return m_root.Path() + "/program/"; }   // trailing '/'
    std::string ConfigFolder() const { return m_root.Path() + "/config"; }
    std::string DataFolder() const { return m_root.Path() + "/data"; }
    std::string RuntimeFolder() const { return m_root.Path() + "/runtime"; }
    std::string HomeFolder() const { return m_root.Path() + "/home"; }

private:
    TempDir m_root;
    struct Saved { const char* name; bool had; std::string value; };
    Saved m_saved[6];
};

// Fixture for tests that touch files, settings or the registry store.
class TovricTest : public ::testing::Test {
protected:
    const std::string& Root() const { return m_folders->Root(); }
    std::string AppFolder() const { return m_folders->AppFolder(); }
    std::string ConfigFolder() const { return m_folders->ConfigFolder(); }
    std::string AppFile(const std::string& name) const { return AppFolder() + name; }
    std::string ProgramFolder() const { return m_folders->ProgramFolder(); }
    std::string ProgramFile(const std::string& name) const { return ProgramFolder() + name; }
    std::string DataFolder() const { return m_folders->DataFolder(); }
    std::string HomeFolder() const { return m_folders->HomeFolder(); }

    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<IsolatedFolders> m_folders;
};

// Runs fn in a child process; the child's exit code is fn's result. Use it for
// tests that need a second process (file locks, a reader racing a writer).
pid_t ForkChild(const std::function<int()>& fn);
// Waits for a child started with ForkChild; its exit code, or -1 when it died.
int WaitChild(pid_t pid);
// Runs `check` as a user whom the file system refuses writing to what is not
// theirs, and returns its result: at once when the test does not run as root, else
// in a child that has given up root (root may write anything), after opening
// `root` (a test's own folder) to others.
int RunAsUnprivileged(const std::string& root, const std::function<int()>& check);

// A second process that holds `path` open, as another program of the system holds
// its database, from construction until the object goes. IsHolding is false when
// the file could not be opened there.
class HeldElsewhere {
public:
    explicit HeldElsewhere(const std::string& path);
    ~HeldElsewhere();
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    bool IsHolding() const { return m_holding; }

private:
    pid_t m_pid = -1;
    int m_release = -1;   // closing it lets the process end
    bool m_holding = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Overwrites every page of a database file but the first (the header and the
// schema) with bytes that are no page: the file opens, its rows cannot be read.
void DamageDataPages(const std::string& path);

// Called by both test mains before any test runs; the folders live as long as the
// result, so tests outside the fixture still never see the real home.
std::unique_ptr<IsolatedFolders> InstallProcessEnvironment();

}  // namespace tovtest
