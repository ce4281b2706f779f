// Item transmit: the parallel path to a FIFO with a reader, to a FIFO nobody reads
// and to regular files (refused), the USB path to a fake HID device (its reports, a
// failing write) and to hidapi without a device, interface 2 touching nothing,
// Cancel in the status window, and the names in the device's code page.
#include "app/items/ItemTransmit.h"

#include "platform/base/AppFolder.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/ui/ControlId.h"
#include "store/item/Item.h"
#include "testing/FifoDevice.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A device that keeps what it is sent; the write numbered `failOn` (from 1) fails,
// and `onWrite` runs after each write.
struct FakeDevice {
    std::vector<Bytes> writes;
    int opened = 0;
    int closed = 0;
    int failOn = 0;
    std::function<void(int)> onWrite;
    int factoryCalls = 0;
    int lastInterface = -1;
};

class FakePort final : public ITransmitPort {
public:
    explicit FakePort(FakeDevice& device) : m_device(device) {}
    bool Open() override {
        ++m_device.opened;
        return true;
    }
    bool Write(const Bytes& bytes) override {
        const int number = static_cast<int>(m_device.writes.size()) + 1;
        if (number == m_device.failOn)
            return false;
        m_device.writes.push_back(bytes);
        if (m_device.onWrite)
            m_device.onWrite(number);
        return true;
    }
    void Close() override { ++m_device.closed; }

private:
    FakeDevice& m_device;
};


class ItemTransmitTest : public tovtest::TovricTest {
protected:
    void TearDown() override {
        SetTransmitPortFactory(nullptr);
        TovricTest::TearDown();
    }
    std::vector<const CItem*> Items(std::initializer_list<const char*> names) {
        std::vector<const CItem*> list;
        for (const char* name : names) {
            auto item = std::make_unique<CItem>();
            item->m_ItemName = name;
            list.push_back(item.get());
            m_items.push_back(std::move(item));
        }
        return list;
    }
    void UseFake() {
        SetTransmitPortFactory([this](int interfaceType) {
            ++device.factoryCalls;
            device.lastInterface = interfaceType;
            return std::make_unique<FakePort>(device);
        });
    }
    void SetParallelPath(const std::string& path) {
        ASSERT_TRUE(WritePrivateProfileString("Lumivane", "ParallelPort", path.c_str(), GetIniFilePath().c_str()));
    }

    FakeDevice device;
    std::vector<std::unique_ptr<CItem>> m_items;
};

TEST_F(ItemTransmitTest, TheParallelPathWritesEachNameAndABlankAndCountsTheItems) {
    tovtest::FifoDevice port(AppFile("lpt"));
    ASSERT_TRUE(port.IsOpen());
    SetParallelPath(port.Path());
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "2 items transmitted.");
    EXPECT_EQ(TransmitItems(Items({"ABCDEF", "GHI"}), kLumivaneParallel), 1);
    EXPECT_EQ(port.Take(), "ABCDEF GHI ");
}

// A port path that names a file - the open session database, another file, or a
// link to one - is no printer port: nothing is written, nothing is made.
TEST_F(ItemTransmitTest, APortThatIsARegularFileIsRefusedAndLeftAsItWas) {
    const std::string session = AppFile("session.mdb");
    tovtest::WriteFile(session, std::string("SQLite format 3\0", 16) + std::string(4080, '\x01'));
    const int held = ::open(session.c_str(), O_RDWR | O_CLOEXEC);   // as the main program holds it
    ASSERT_GE(held, 0);
    const std::string other = AppFile("notes.txt");
    tovtest::WriteFile(other, "old text");
    const std::string link = AppFile("lpt-link");
    ASSERT_EQ(::symlink(session.c_str(), link.c_str()), 0);
    const std::string sessionBefore = tovtest::ReadFile(session);
    for (const std::string& path : {session, other, link, AppFile("new-file")}) {
        SCOPED_TRACE(path);
        SetParallelPath(path);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Could not open printer port LPT1.");
        EXPECT_EQ(TransmitItems(Items({"Hazelnut", "Peanut"}), kLumivaneParallel), 0);
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    ::close(held);
    EXPECT_EQ(tovtest::ReadFile(session), sessionBefore);
    EXPECT_EQ(tovtest::ReadFile(other), "old text");
    EXPECT_FALSE(std::filesystem::exists(AppFile("new-file")));
}

TEST_F(ItemTransmitTest, APortThatCannotBeOpenedIsReported) {
    const std::string fifo = AppFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, AppFile("missing")}) {
        SCOPED_TRACE(path);
        SetParallelPath(path);
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "Could not open printer port LPT1.");
        EXPECT_EQ(TransmitItems(Items({"ABCDEF"}), kLumivaneParallel), 0);
        EXPECT_EQ(prompts.Shown()[0].Icon(), static_cast<UINT>(MB_ICONERROR));
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CItemTransmitStatusDialog*>(w), nullptr) << "the status window went with it";
}

TEST_F(ItemTransmitTest, TheUsbPathSendsOneReportAnItemAndStopsAtAFailedWrite) {
    UseFake();
    {
        tovtest::ScriptedPrompter prompts;   // nothing to say
        EXPECT_EQ(TransmitItems(Items({"ABCDEF"}), kLumivaneUsb), 1);
    }
    EXPECT_EQ(device.lastInterface, kLumivaneUsb);
    EXPECT_EQ(device.writes, (std::vector<Bytes>{{0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x00}}));

    device = FakeDevice{};
    device.failOn = 3;
    UseFake();
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Failed to write data.");
    EXPECT_EQ(TransmitItems(Items({"A", "B", "C", "D"}), kLumivaneUsb), 0);
    EXPECT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.closed, 1);
}

TEST_F(ItemTransmitTest, InterfaceNoneTouchesNoDevice) {
    UseFake();
    tovtest::ScriptedPrompter prompts;
    EXPECT_EQ(TransmitItems(Items({"ABCDEF"}), kLumivaneNone), 1);
    EXPECT_EQ(device.factoryCalls, 0);
}

TEST_F(ItemTransmitTest, CancelAfterTwoOfFiveSendsAndReportsTwo) {
    UseFake();
    bool modal = false;
    device.onWrite = [&](int number) {
        if (number != 2)
            return;
        // The user's click arrives as an event, seen while the transmission pumps.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* status = qobject_cast<CItemTransmitStatusDialog*>(w); status && status->isVisible()) {
                modal = status->windowModality() == Qt::ApplicationModal;
                QMetaObject::invokeMethod(GetDlgItem<QPushButton>(status, CItemTransmitStatusDialog::IDC_CANCEL),
                                          &QPushButton::click, Qt::QueuedConnection);
            }
    };
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "2 items transmitted.");
    EXPECT_EQ(TransmitItems(Items({"A", "B", "C", "D", "E"}), kLumivaneParallel), 1);
    EXPECT_EQ(device.writes, (std::vector<Bytes>{{'A', ' '}, {'B', ' '}}));
    EXPECT_TRUE(modal);
}

// A device that takes no more bytes: while the write waits out its time-out, the
// status window stays alive and its Cancel ends the transmission, no failure.
TEST_F(ItemTransmitTest, CancelWorksWhileAWriteWaitsForTheDevice) {
    const std::string fifo = AppFile("slow-port");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);   // never reads
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    ::fcntl(filler, F_SETPIPE_SZ, 4096);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    SetParallelPath(fifo);
    bool clicked = false;
    // Cancel once the status window shows: the event loop runs there only while the
    // write waits for the device, which the window keeps taking Cancel meanwhile.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* status = qobject_cast<CItemTransmitStatusDialog*>(w); status && status->isVisible()) {
                GetDlgItem<QPushButton>(status, CItemTransmitStatusDialog::IDC_CANCEL)->click();
                clicked = true;
                cancel.stop();
            }
    });
    cancel.start(5);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "0 items transmitted.");
    EXPECT_EQ(TransmitItems(Items({"ABCDEF", "GHI"}), kLumivaneParallel), 1);
    EXPECT_TRUE(clicked);
    ::close(reader);
}

TEST_F(ItemTransmitTest, RealHidapiWithoutTheDeviceFailsWithTheMessage) {
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Failed to initialize Lumivane software.");
    EXPECT_EQ(TransmitItems(Items({"ABCDEF"}), kLumivaneUsb), 0);
}

TEST(ItemTransmitBytesTest, NamesGoInTheDevicesCodePage) {
    EXPECT_EQ(ParallelBytes("\xC3\x84pfel \xE2\x82\xAC"), (Bytes{0xC4, 'p', 'f', 'e', 'l', ' ', 0x80, ' '}));
    EXPECT_EQ(UsbReport("\xE4\xB8\xAD"), (Bytes{0, '?', 0}));   // no such character in the code page
    EXPECT_EQ(UsbReport(""), (Bytes{0, 0}));
}

}  // namespace
