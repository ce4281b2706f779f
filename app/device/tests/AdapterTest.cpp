// The server client on its own: opening with and without an encoder, reads by the
// counts the server returns, the probe batch, and registering the server when its
// live object cannot be made.
#include "app/device/tests/DeviceFixture.h"

#include "platform/base/AppFolder.h"
#include "platform/base/Guid.h"
#include "platform/profile/Registry.h"
#include "testing/ScriptedPrompter.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using devicetest::DeviceTest;
using devicetest::FakeLiveServer;
using devicetest::Serve;

// Only an open that takes an encoder sets the nominal rate, 32 from the fake server; with no
// encoder found the field keeps its initial 0.0f.
TEST_F(DeviceTest, OpenEncoderNeedsAnEncoderAfterTheScan) {
    struct Case {
        int encoders;
        bool opens;
    };
    // Each case builds a fresh adapter on the shared fake, so nothing opened in one case carries
    // into the next.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        m_server->encoders = c.encoders;
        ZRTLiveAdapter adapter(Serve(m_server));
        EXPECT_EQ(adapter.OpenEncoder(), c.opens) << c.encoders << " encoders";
        EXPECT_EQ(adapter.m_fNominalRate, c.opens ? 32.0f : 0.0f);
    }
}

TEST_F(DeviceTest, ReadValueTakesEverySampleWaitingAndKeepsTheNewest) {
    ZRTLiveAdapter adapter(Serve(m_server));
    ASSERT_TRUE(adapter.OpenEncoder());
    // Sample n of F is n + 1.75, so the last of the 300 waiting (n = 299) is 300.75, which the
    // read truncates to 300.
    m_server->sampleF = [](std::int64_t n) { return static_cast<float>(n + 1) + 0.75f; };
    m_clock.Advance(300 * 1000 / 32);   // 300 samples at 32 a second
    ASSERT_EQ(m_server->Waiting(FakeLiveServer::kChannelF), 300);
    std::optional<int> value;
    ASSERT_TRUE(adapter.ReadValue(value));
    // 300 waiting samples are taken in reads of at most kMeasureBufferSize: 128 + 128 + 44 = 300,
    // so the adapter keeps reading until the count the server gave is used up.
    EXPECT_EQ(m_server->readCounts, (std::vector<LONG>{128, 128, 44}));
    EXPECT_EQ(value, 300) << "the 300th sample, truncated";
    EXPECT_EQ(m_clock.SleptMs(), 0) << "no wait while samples are there";
}

TEST_F(DeviceTest, ReadValueGivesUpAfterAboutASecondWithoutSamples) {
    ZRTLiveAdapter adapter(Serve(m_server));
    ASSERT_TRUE(adapter.OpenEncoder());
    m_server->stalled = true;
    // The value starts filled so that the test shows a failed read empties it rather than leaving
    // the earlier 5 in place.
    std::optional<int> value = 5;
    EXPECT_FALSE(adapter.ReadValue(value));
    EXPECT_FALSE(value.has_value());
    EXPECT_EQ(m_clock.SleptMs(), 990) << "99 waits of 10 ms between 100 questions";
}

TEST_F(DeviceTest, ReadProbeIsPressedWhenAnySampleOfTheBatchIsAboveZero) {
    struct Case {
        std::vector<float> batch;
        bool pressed;
    };
    const Case cases[] = {
        {{0, 0, 0.5f, 0}, true},
        {{0, 0, 0, 0}, false},
        {{-1, -0.5f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        ZRTLiveAdapter adapter(Serve(m_server));
        ASSERT_TRUE(adapter.OpenEncoder());
        // Sample n of G cycles through the case's batch, so the four samples let in below are
        // exactly one batch; only a value strictly above 0 presses, which is why all-zero and
        // negative batches read as released.
        m_server->sampleG = [&c](std::int64_t n) { return c.batch[static_cast<std::size_t>(n) % c.batch.size()]; };
        m_clock.Advance(125);   // four samples
        EXPECT_EQ(adapter.ReadProbe(), c.pressed);
    }
}

// A registration tool that notes its arguments, one a line, beside the server file.
void WriteRecordingTool(const std::string& folder, int exitCode) {
    const std::string tool = folder + "tovregsvr";
    // $0 is the script's own path, so the record lands in tovregsvr.args beside it; >> appends, so
    // several runs of the tool in one creation are kept one after another.
    std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$0.args\"\nexit "
                        << exitCode << "\n";
    // Owner read, write and execute; without the execute bit the adapter could not start the
    // script.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RegistrationTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // A program folder whose path has a blank: the server's path must stay one
        // argument.
        m_folder = ProgramFolder() + "Tovric program/";
        std::filesystem::create_directories(m_folder);
        // Overwrite is on (third argument 1), so each test's adapter finds the tool and the server
        // library in this folder whatever an earlier test set.
        setenv("TOVRIC_PROGRAM_FOLDER", m_folder.c_str(), 1);
    }
    // Fails `failures` times, then serves.
    ZRTLiveAdapter::CreateLiveObjectFn FailingThenServing(int failures) {
        // m_attempts belongs to the fixture, so it counts every creation across the adapter's
        // tries; REGDB_E_CLASSNOTREG with a null object is a class that is not registered, which
        // sends the adapter to the registration tool.
        return [this, failures](IZRTLive2** live) {
            if (++m_attempts <= failures) {
                *live = nullptr;
                return REGDB_E_CLASSNOTREG;
            }
            return Serve(m_server)(live);
        };
    }
    std::string m_folder;
    int m_attempts = 0;
};

// With one failure the first creation fails, the tool runs, and the second creation serves: two
// attempts, two information notices.
TEST_F(RegistrationTest, AFailedCreationRunsTheToolOnceAndCreatesAgain) {
    WriteRecordingTool(m_folder, 0);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Registering Ostrand software.")
        .ExpectMessageBox(IDOK, "The device communications library was successfully registered.");
    ZRTLiveAdapter adapter(FailingThenServing(1));
    EXPECT_TRUE(adapter.HasServer());
    EXPECT_EQ(m_attempts, 2);
    // "/s" and the path arrive as separate lines, so the blank in "Tovric program" stayed inside
    // one argument.
    EXPECT_EQ(ReadFile(m_folder + "tovregsvr.args"), "/s\n" + m_folder + "libZRTLiveCtrl.so\n");
    EXPECT_TRUE(adapter.OpenEncoder());
    // Both notices tell, neither warns: the second reports a success.
    ASSERT_EQ(prompts.Shown().size(), 2u);
    for (const auto& notice : prompts.Shown())
        EXPECT_EQ(notice.Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << notice.text;
}

// Two program folders (two builds, or a copy of the program): the one that runs
// registers its own server when the other's is registered, and only then.
TEST_F(RegistrationTest, TheServerOfAnotherProgramFolderIsReplacedByThisFoldersOwn) {
    const std::string other = ProgramFolder() + "other build/";
    std::filesystem::create_directories(other);
    for (const std::string& folder : {m_folder, other})
        std::ofstream(folder + "libZRTLiveCtrl.so") << "library\n";
    // Writes the default value of the live class's InprocServer32 key, the server path the adapter
    // compares with this folder's own library.
    const auto registerServer = [](const std::string& path) {
        CRegKey key;
        const std::string name = "CLSID\\" + GuidToString(CLSID_ZRTLive) + "\\InprocServer32";
        ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, name.c_str()), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(nullptr, path.c_str()), ERROR_SUCCESS);
    };
    WriteRecordingTool(m_folder, 0);

    // Creation would succeed at once here (no failures), yet the other folder's registered path
    // makes the adapter register this folder's server before its single creation.
    registerServer(other + "libZRTLiveCtrl.so");
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Registering Ostrand software.")
            .ExpectMessageBox(IDOK, "The device communications library was successfully registered.");
        ZRTLiveAdapter adapter(FailingThenServing(0));
        EXPECT_TRUE(adapter.HasServer());
        EXPECT_EQ(m_attempts, 1) << "created once, after the registration";
        EXPECT_EQ(ReadFile(m_folder + "tovregsvr.args"), "/s\n" + m_folder + "libZRTLiveCtrl.so\n");
        ASSERT_EQ(prompts.Shown().size(), 2u);
        EXPECT_EQ(prompts.Shown()[1].Icon(), static_cast<UINT>(MB_ICONINFORMATION)) << "a success";
    }

    // This folder's own, also through another spelling of its path, or a library
    // of another name: created as registered, without a word.
    std::filesystem::remove(m_folder + "tovregsvr.args");
    // The args file was removed above, so its absence after each case proves the tool did not run
    // for this folder's own path, the same path spelled through "..", or a library of another
    // name.
    for (const std::string& registered :
         {m_folder + "libZRTLiveCtrl.so", m_folder + "../Tovric program/libZRTLiveCtrl.so",
          other + "libFakeLiveServer.so"}) {
        SCOPED_TRACE(registered);
        registerServer(registered);
        tovtest::ScriptedPrompter prompts;
        // The counter is a fixture member and survives the loop, so it is reset for each
        // registration.
        m_attempts = 0;
        ZRTLiveAdapter adapter(FailingThenServing(0));
        EXPECT_TRUE(adapter.HasServer());
        EXPECT_EQ(m_attempts, 1);
        EXPECT_TRUE(prompts.Shown().empty());
        EXPECT_FALSE(std::filesystem::exists(m_folder + "tovregsvr.args"));
    }
}

TEST_F(RegistrationTest, TheHidAndBluetoothComponentsBesideTheServerAreRegisteredWithIt) {
    WriteRecordingTool(m_folder, 0);
    for (const char* component : {"libZRTHidControl.so", "libZRTBluetoothDriver.so"})
        std::ofstream(m_folder + component) << "library\n";
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Registering Ostrand software.")
        .ExpectMessageBox(IDOK, "The device communications library was successfully registered.");
    ZRTLiveAdapter adapter(FailingThenServing(1));
    EXPECT_TRUE(adapter.HasServer());
    // The tool runs once per file, server first, then the HID and the Bluetooth components, each
    // with its own "/s"; the components are written here so that they exist beside the server.
    EXPECT_EQ(ReadFile(m_folder + "tovregsvr.args"), "/s\n" + m_folder + "libZRTLiveCtrl.so\n/s\n" + m_folder +
                                                         "libZRTHidControl.so\n/s\n" + m_folder +
                                                         "libZRTBluetoothDriver.so\n");
}

TEST_F(RegistrationTest, AToolThatIsMissingOrFailsLeavesNoServer) {
    struct Case {
        const char* what;
        int toolExit;   // -1: no tool
        const char* reason;
    };
    const Case cases[] = {
        {"missing", -1, "cannot find the file"},
        {"failing", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's tool is removed first, so the "missing" case really has no tool and
        // the "failing" case writes a fresh one exiting with 3.
        std::filesystem::remove(m_folder + "tovregsvr");
        if (c.toolExit >= 0)
            WriteRecordingTool(m_folder, c.toolExit);
        m_attempts = 0;
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Registering Ostrand software.")
            .ExpectMessageBox(IDOK, "Failed to register device communications library.");
        ZRTLiveAdapter adapter(FailingThenServing(1));
        EXPECT_FALSE(adapter.HasServer());
        EXPECT_EQ(m_attempts, 1) << "no second attempt";
        EXPECT_FALSE(adapter.OpenEncoder());
        ASSERT_EQ(prompts.Shown().size(), 2u);
        // The failing case's reason is empty, which find matches at position 0, so for it only the
        // failure text itself is checked; the missing case must name the file that could not be
        // found.
        EXPECT_NE(prompts.Shown()[1].text.find(c.reason), std::string::npos) << prompts.Shown()[1].text;
    }
}

}  // namespace
