// The main window's transmit command (33007) and test key T on the item display's
// selection, and the About command (57664) opening the about box with the test keys
// off.
#include "app/shell/tests/AppFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "platform/base/AppFolder.h"
#include "platform/profile/PrivateProfile.h"
#include "testing/FifoDevice.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/WhenModal.h"
#include "widgets/AboutDlg.h"

#include <QApplication>
#include <QKeyEvent>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr UINT kTransmit = 33007;

// Loads three display items, ABCDEF, GHI and JK, with IDs 1 to 3, in item test mode. owned keeps
// the items alive while list passes their raw pointers.
class TransmitAboutWiringTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(app.InitInstance());
        frame = app.GetMainFrame();
        for (const char* name : {"ABCDEF", "GHI", "JK"}) {
            owned.push_back(std::make_unique<CItem>());
            owned.back()->m_IID = static_cast<long>(owned.size());
            owned.back()->m_ItemName = name;
            list.push_back(owned.back().get());
        }
        app.m_pSessionModel->m_nTestMode = kItemTestMode;
        ASSERT_TRUE(app.m_pItemModel->LoadDisplayItems(&list));
    }
    void TearDown() override {
        app.ExitInstance();
        EnableTestKeys(false);
        AppTest::TearDown();
    }
    // Writes the ParallelPort key of the Lumivane section into the program's ini file, which the
    // transmit path reads as its port.
    void SetPort(const std::string& path) {
        ASSERT_TRUE(WritePrivateProfileString("Lumivane", "ParallelPort", path.c_str(), GetIniFilePath().c_str()));
    }

    apptest::TestApp app;
    CMainFrame* frame = nullptr;
    std::vector<std::unique_ptr<CItem>> owned;
    std::vector<CItem*> list;
};

TEST_F(TransmitAboutWiringTest, TransmitSendsTheSelectedItemsAndWarnsWhenTheDeviceIsOffline) {
    // Interface type 2 disables transmit and type 0 enables it.
    app.m_pSessionModel->m_nLumivaneInterfaceType = 2;
    EXPECT_FALSE(frame->IsCommandEnabled(kTransmit)) << "no device";
    app.m_pSessionModel->m_nLumivaneInterfaceType = 0;
    EXPECT_TRUE(frame->IsCommandEnabled(kTransmit));
    tovtest::FifoDevice port(AppFile("lpt"));
    ASSERT_TRUE(port.IsOpen());
    SetPort(port.Path());
    // The first and the third are selected.
    app.m_pItemModel->DeselectAll();
    // Selecting indices 0 and 2 picks ABCDEF and JK. Each name is written followed by a space,
    // which gives "ABCDEF JK ".
    for (int index : {0, 2})
        app.m_pItemModel->GetDisplayItemSet().Get(index)->SetState(CTraceDisplayItem::kSelected, 0);
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "2 items transmitted.");
        EXPECT_TRUE(frame->OnCommand(kTransmit));
    }
    EXPECT_EQ(port.Take(), "ABCDEF JK ");

    // Test key T does the same.
    {
        tovtest::ScriptedPrompter prompts;
        prompts.ExpectMessageBox(IDOK, "2 items transmitted.");
        QKeyEvent key(QEvent::KeyPress, Qt::Key_T, Qt::NoModifier);
        QApplication::sendEvent(frame, &key);
    }
    EXPECT_EQ(port.Take(), "ABCDEF JK ") << "sent again";

    // The named pipe has no reader. The test expects opening it to fail, which gives the port
    // error and then the offline warning, with the last box's icon checked.
    const std::string fifo = AppFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SetPort(fifo);
    tovtest::ScriptedPrompter prompts;
    prompts.ExpectMessageBox(IDOK, "Could not open printer port LPT1.")
        .ExpectMessageBox(IDOK, "There was an error transmitting the items. The Lumivane may be offline.");
    EXPECT_TRUE(frame->OnCommand(kTransmit));
    EXPECT_EQ(prompts.Shown().back().Icon(), static_cast<UINT>(MB_ICONWARNING));
}

// The modal hook reads the switch and the version text while the box is open, then clicks OK. Once
// the box has closed, the switch is on again.
TEST_F(TransmitAboutWiringTest, AboutOpensTheAboutBoxWithTheTestKeysOff) {
    EnableTestKeys(true);
    bool keys = true;
    std::string version;
    tovtest::WhenModal([&](QWidget* modal) {
        keys = AreTestKeysEnabled();
        version = GetDlgItemText(modal, CAboutDlg::IDC_VERSION);
        tovtest::ClickButton(modal, IDOK);
    });
    EXPECT_TRUE(frame->OnCommand(57664));
    EXPECT_FALSE(keys);
    EXPECT_EQ(version, "Version 4.97.00");
    EXPECT_TRUE(AreTestKeysEnabled());
}

}  // namespace
