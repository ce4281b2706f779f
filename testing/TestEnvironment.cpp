/*
 * Builds per-test folders under a temporary directory, points the process environment at them and
 * restores it afterwards. Also offers process helpers: forking a child whose exit code carries a
 * function's result, running a check without root, and holding a file open in another process.
 */
#include "testing/TestEnvironment.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tovtest {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tovric-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the buffer then holds the folder's real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is simply left.
    fs::remove_all(m_path, ec);
}

namespace {
const char* const kVariables[6] = {"TOVRIC_APP_FOLDER", "TOVRIC_PROGRAM_FOLDER", "XDG_CONFIG_HOME",
                                   "XDG_DATA_HOME",     "XDG_RUNTIME_DIR",       "HOME"};
}

IsolatedFolders::IsolatedFolders() {
    const std::string values[6] = {AppFolder(),  ProgramFolder(),  ConfigFolder(),
                                   DataFolder(), RuntimeFolder(), HomeFolder()};
    for (int i = 0; i < 6; ++i) {
        const char* old = std::getenv(kVariables[i]);
        m_saved[i] = {kVariables[i], old != nullptr, old ? old : ""};
        fs::create_directories(values[i]);
        setenv(kVariables[i], values[i].c_str(), 1);
    }
    // The replace option gives the runtime folder exactly owner read, write and execute, as the
    // XDG base directory rules ask.
    fs::permissions(RuntimeFolder(), fs::perms::owner_all, fs::perm_options::replace);
}

IsolatedFolders::~IsolatedFolders() {
    for (const Saved& s : m_saved) {
        if (s.had)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

void TovricTest::SetUp() { m_folders = std::make_unique<IsolatedFolders>(); }
void TovricTest::TearDown() { m_folders.reset(); }

pid_t ForkChild(const std::function<int()>& fn) {
    // Flushes every stdio stream so output buffered before the fork is not written twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = fn();
        } catch (...) {
            rc = 2;
        }
        // _exit skips atexit handlers and static destructors, which belong to the parent. An
        // escaping exception gives exit code 2.
        _exit(rc);
    }
    return pid;
}

int RunAsUnprivileged(const std::string& root, const std::function<int()>& check) {
    if (geteuid() != 0)
        return check();
    chmod(root.c_str(), 0755);
    const pid_t child = ForkChild([&] {
        // The group goes first because setgid would be refused once setuid has given up root. Exit
        // code 90 marks a failed drop.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 90;
        return check();
    });
    return WaitChild(child);
}

int WaitChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HeldElsewhere::HeldElsewhere(const std::string& path) {
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_pid = ForkChild([&] {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const char answer = fd >= 0 ? 1 : 0;
        if (::write(ready[1], &answer, 1) != 1)
            return 3;
        char byte = 0;
        // Read returns 0 only after every write end of the release pipe is closed. That is why the
        // child closes its own copy and the destructor closes the last one.
        while (::read(release[0], &byte, 1) > 0) {
        }
        return fd >= 0 ? 0 : 4;
    });
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = 0;
    // Blocks until the child reports. If the child dies first, end of file follows and m_holding
    // stays false.
    m_holding = m_pid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 1;
    ::close(ready[0]);
}

HeldElsewhere::~HeldElsewhere() {
    if (m_release >= 0)
        ::close(m_release);
    // Closing first ends the child's read loop; waiting before that would never return.
    if (m_pid > 0)
        WaitChild(m_pid);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void DamageDataPages(const std::string& path) {
    std::string bytes = ReadFile(path);
    if (bytes.size() < 100)
        return;
    // The page size is stored big-endian at offset 16; 1 stands for 65536.
    std::size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // Every byte from the second page on is replaced. With a 4096-byte page, bytes 0 to 4095 stay
    // as they are.
    for (std::size_t i = pageSize; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0xA5 ^ (i & 0x3F));
    WriteFile(path, bytes);
}

std::unique_ptr<IsolatedFolders> InstallProcessEnvironment() {
    auto folders = std::make_unique<IsolatedFolders>();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "C.UTF-8", 1);
    return folders;
}

}  // namespace tovtest
