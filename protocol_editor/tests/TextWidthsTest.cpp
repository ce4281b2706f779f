// The protocol editor's one text box that feeds a column, the name of Create
// Protocol and Rename Protocol, stops at the width of tblSeq.SeqName as the file's
// own CHECK holds it: a key past it is refused with the beep, a longer paste is cut
// to fit with one box, and the protocol is stored, listed and current under the
// name the box showed.
#include "anatomy/ProtocolModel.h"
#include "platform/ui/ControlId.h"
#include "protocol_editor/MainFrame.h"
#include "protocol_editor/ProtocolFormView.h"
#include "protocol_editor/TovrouteApp.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/core/NewNameDlg.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/TextBoxInput.h"
#include "testing/WhenModal.h"

#include <QComboBox>
#include <QLineEdit>

#include <memory>
#include <string>

namespace {

using tovtest::Letters;

class TovrouteWidthsTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        ResetProtocolModelProgramState();
        tovtest::MakeProtocolFixture(AppFile("protocol.mdb"), "INSERT INTO tblSeq (SID, SeqName) VALUES (12, 'Twelve');");
        for (long iid : {1, 2, 3, 4})
            tovtest::StorePatternPicture(AppFile("protocol.mdb"), iid, 320, 240);
        app = std::make_unique<CTovrouteApp>(std::vector<std::string>{"12"});
        ASSERT_TRUE(app->InitInstance());
    }
    void TearDown() override {
        app.reset();
        SetProtocolModelBuild(ProtocolModelBuild::Program);
        ResetProtocolModelProgramState();
        TovricTest::TearDown();
    }
    CProtocolModel& Model() { return *app->m_pProtocolModel; }
    std::string StoredName(long sid) {
        return tovtest::QueryScalar(AppFile("protocol.mdb"),
                                    "SELECT SeqName FROM tblSeq WHERE SID = " + std::to_string(sid));
    }
    // Runs the command; its name box gets the check, then OK.
    void Name(UINT command, std::size_t width) {
        tovtest::WhenModal([width](QWidget* dialog) {
            tovtest::TypeAndPastePastTheWidth(GetDlgItem<QLineEdit>(dialog, CNewNameDlg::IDC_NAME), width,
                                              "A protocol name");
            tovtest::ClickButton(dialog, IDOK);
        });
        tovtest::ScriptedPrompter none;   // no refusal of the write
        EXPECT_TRUE(app->GetMainFrame()->RouteCommand(command));
    }

    std::unique_ptr<CTovrouteApp> app;
};

// The named faults: Rename Protocol with a name over 50 characters gave the raw
// database error box with the CHECK's text and then "Internal database error
// occurred."; Create Protocol cut the same name to 50 without a word.
TEST_F(TovrouteWidthsTest, CreateAndRenameProtocolStopAtTheNamesWidthAndStoreWhatTheBoxShowed) {
    const std::size_t width = tovtest::StoredWidth(AppFile("protocol.mdb"), "tblSeq", "SeqName");
    ASSERT_EQ(width, 50u);
    QComboBox* combo = app->GetView()->GetProtocolCombo();
    {
        SCOPED_TRACE("Rename Protocol");
        Name(ID_RENAME_PROTOCOL, width);
        EXPECT_EQ(StoredName(12), Letters(width).toStdString());
        EXPECT_EQ(combo->currentText(), Letters(width));
    }
    tovtest::ExecOnDatabase(AppFile("protocol.mdb"), "UPDATE tblSeq SET SeqName = 'Twelve' WHERE SID = 12;");
    {
        SCOPED_TRACE("Create Protocol");
        Name(ID_CREATE_PROTOCOL, width);
        const long created = Model().GetCurrentProtocolId();
        EXPECT_NE(created, 12);
        EXPECT_EQ(StoredName(created), Letters(width).toStdString());
        EXPECT_EQ(combo->currentText(), Letters(width));
    }
}

}  // namespace
