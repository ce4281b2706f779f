// The log file over the library's whole life in a process: this test loads
// libOstlink.so itself and unloads it again, as the end of a process does.
#include "platform/base/Clock.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OstlinkLog : public tovtest::TovricTest {
protected:
    void SetUp() override {
        tovtest::TovricTest::SetUp();
        ::mkdir(AppFolder().c_str(), 0755);
        m_manual.SetLocalTime(2024, 12, 14, 10, 2, 3);
        m_clock = std::make_unique<ScopedClock>(m_manual);
    }
    void TearDown() override {
        if (m_library)
            Unload();
        m_clock.reset();
        tovtest::TovricTest::TearDown();
    }

    void Load() {
        m_library = ::dlopen(OSTLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << ::dlerror();
        m_enable = Find("EnableOstlinkLog");
        m_disable = Find("DisableOstlinkLog");
        m_isEnabled = Find("IsOstlinkLogEnabled");
    }
    void Unload() {
        ASSERT_EQ(::dlclose(m_library), 0);
        m_library = nullptr;
        // Gone for good: a later load starts afresh.
        EXPECT_EQ(::dlopen(OSTLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
    int (*Find(const char* name))(void) {
        void* symbol = ::dlsym(m_library, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<int (*)(void)>(symbol);
    }

    std::string LogFile() { return AppFile("WOSTLINK.LOG"); }
    bool Exists(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }

    ManualClock m_manual;
    std::unique_ptr<ScopedClock> m_clock;
    void* m_library = nullptr;
    int (*m_enable)(void) = nullptr;
    int (*m_disable)(void) = nullptr;
    int (*m_isEnabled)(void) = nullptr;
};

constexpr const char* kStart = "\r\nLogging started: Sat Dec 14 10:02:03 2024\r\n\r\n";

TEST_F(OstlinkLog, StartAndStopLinesFrameTheRun) {
    tovtest::WriteFile(LogFile(), "an old log\r\n");
    Load();
    EXPECT_EQ(m_isEnabled(), 0);
    EXPECT_EQ(tovtest::ReadFile(LogFile()), "an old log\r\n");   // nothing happens at load

    EXPECT_EQ(m_enable(), 0);
    EXPECT_EQ(m_isEnabled(), 1);
    EXPECT_EQ(tovtest::ReadFile(LogFile()), kStart);
    m_manual.Advance(65000);
    EXPECT_EQ(m_enable(), 0);   // already started: no second start line
    EXPECT_EQ(tovtest::ReadFile(LogFile()), kStart);

    Unload();
    EXPECT_EQ(tovtest::ReadFile(LogFile()),
              std::string(kStart) + "\r\nLogging stopped: Sat Dec 14 10:03:08 2024\r\n\r\n");
}

TEST_F(OstlinkLog, LoggingTurnedOffWritesNoStopLine) {
    Load();
    ASSERT_EQ(m_enable(), 0);
    EXPECT_EQ(m_disable(), 0);
    EXPECT_EQ(m_isEnabled(), 0);
    Unload();
    EXPECT_EQ(tovtest::ReadFile(LogFile()), kStart);

    Load();
    EXPECT_EQ(m_isEnabled(), 0);
    Unload();
    EXPECT_EQ(tovtest::ReadFile(LogFile()), kStart);
}

TEST_F(OstlinkLog, ALogThatCannotBeCreatedLeavesLoggingOff) {
    ::setenv("TOVRIC_APP_FOLDER", (Root() + "/no/such/folder/").c_str(), 1);
    Load();
    EXPECT_EQ(m_enable(), -1);
    EXPECT_EQ(m_isEnabled(), 0);
    Unload();
    EXPECT_FALSE(Exists(Root() + "/no/such/folder/WOSTLINK.LOG"));
}

// The application folder may be shared: whatever another user planted at the
// log's name is refused, and the file it leads to stays as it was.
TEST_F(OstlinkLog, NothingPlantedAtTheLogsNameIsFollowedOrEmptied) {
    const std::string victim = Root() + "/victim.txt";
    const struct {
        const char* what;
        std::function<int(const std::string&)> plant;
    } cases[] = {
        {"symbolic link", [&](const std::string& at) { return ::symlink(victim.c_str(), at.c_str()); }},
        {"hard link", [&](const std::string& at) { return ::link(victim.c_str(), at.c_str()); }},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tovtest::WriteFile(victim, "keep me\n");
        ::unlink(LogFile().c_str());
        ASSERT_EQ(c.plant(LogFile()), 0);
        Load();
        EXPECT_EQ(m_enable(), -1);
        EXPECT_EQ(m_isEnabled(), 0);
        Unload();
        EXPECT_EQ(tovtest::ReadFile(victim), "keep me\n");
    }

    // A link planted once the log has started takes no more lines.
    ::unlink(LogFile().c_str());
    Load();
    ASSERT_EQ(m_enable(), 0);
    ASSERT_EQ(::unlink(LogFile().c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), LogFile().c_str()), 0);
    Unload();
    EXPECT_EQ(tovtest::ReadFile(victim), "keep me\n");
}

}  // namespace
