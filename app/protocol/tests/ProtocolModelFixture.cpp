/*
 * Helpers shared by the protocol model, anatomy view and image form tests. Each notification the
 * model sends goes through PointRecorder::OnModelNotify into DescribePointCmd, which turns it into
 * one line of text in `seen`; tests clear `seen`, act, and compare the lines or filter them with
 * Only. RecordingSound and BeepRecorder capture the sounds and beeps that would otherwise be
 * played. ProtocolModelTest builds the database file from the fixture rows plus ExtraProtocolRows,
 * opens it into m_database, and hands models made by NewModel the recorder and the sound. It
 * resets the program-wide protocol model state both before and after each test.
 */
#include "app/protocol/tests/ProtocolModelFixture.h"

#include "anatomy/NotifyCommands.h"
#include "app/session/SessionCommands.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/ui/Feedback.h"
#include "store/anatomy/tests/AnatomyFixture.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/tests/ProtocolFixture.h"

namespace apptest {

namespace {

// A null point prints as "none", so a deselection still makes a readable line.
std::string Pid(const CAnatomyPoint* point) { return point ? std::to_string(point->m_nPID) : "none"; }

}  // namespace

// Tries each known command type in turn with dynamic_cast and returns at the first that matches.
std::string DescribePointCmd(const MvcCommand* cmd) {
    // A null command is the model's plain refresh notification.
    if (!cmd)
        return "refresh";
    if (auto* c = dynamic_cast<const CPointSelectCmd*>(cmd))
        return "select " + Pid(c->m_pPoint) + (c->m_bSelected ? " on" : " off");
    if (auto* c = dynamic_cast<const CUpdatePointTextCmd*>(cmd))
        return "text " + Pid(c->m_pPoint);
    if (auto* c = dynamic_cast<const CLoadImageCmd*>(cmd))
        return StrFormat("image %d mode %d", c->m_nImageId, c->m_nMode);
    if (auto* c = dynamic_cast<const CProtocolSelectCmd*>(cmd))
        return "protocol " + (c->m_pProtocol ? c->m_pProtocol->m_strSeqName : std::string("none"));
    if (dynamic_cast<const CLoadProtocolListCmd*>(cmd))
        return "list";
    if (auto* c = dynamic_cast<const CMeridianSelectCmd*>(cmd))
        return "meridian " + (c->m_pMeridian ? c->m_pMeridian->m_strMeridianName : std::string("none"));
    if (auto* c = dynamic_cast<const CItemLinkCmd*>(cmd))
        return "link " + std::to_string(c->m_nMeridianCSID);
    if (auto* c = dynamic_cast<const CPointDrawCmd*>(cmd))
        return "draw " + Pid(c->m_pPoint);
    if (auto* c = dynamic_cast<const CPointEraseCmd*>(cmd))
        return "erase " + Pid(c->m_pPoint);
    if (auto* c = dynamic_cast<const CEditorPointDrawCmd*>(cmd))
        return "editor-draw " + Pid(c->m_pPoint);
    if (auto* c = dynamic_cast<const CEditorAddPointCmd*>(cmd))
        return "add " + Pid(c->m_pPoint);
    if (dynamic_cast<const CRedrawImageCmd*>(cmd))
        return "redraw";
    // Any other command is shown by its message id in upper-case hexadecimal with at least four
    // digits, e.g. 0x12 gives "0x0012".
    return StrFormat("0x%04X", cmd->GetMessageId());
}

void PointRecorder::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) { seen.push_back(DescribePointCmd(cmd)); }

// rfind with start position 0 only matches at the start of the line, so this is a starts-with
// filter: "link" keeps "link 1" and "link 0". An empty prefix keeps every line.
std::vector<std::string> PointRecorder::Only(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : seen)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

void RecordingSound::PlayPointSound(CProtocolDatabase* /*database*/, long pid) {
    played.push_back("point " + std::to_string(pid));
}

// The beep handler is installed here and cleared in the destructor, so only beeps made during this
// object's lifetime are recorded.
BeepRecorder::BeepRecorder() {
    SetBeepHandler([this](UINT type) { beeps.push_back(type); });
}

BeepRecorder::~BeepRecorder() { SetBeepHandler({}); }

// The rows are appended after the fixture's own rows. Point 108 names meridian 99, which has no
// row, so the missing-meridian path can be tested.
std::string ExtraProtocolRows() {
    return R"SQL(
INSERT INTO tblPoints (PID, IID, SIID, MID, PointCode, ModifierID, SeqOrder, Symmetry, Description, X, Y, X2, Y2)
  VALUES (108, 1, NULL, 99, '7', 0, 7, 1, 'Lost', 500, 400, 0, 0);
INSERT INTO tblSeq (SID, SeqName, Notes, ModDate) VALUES (4, 'Lung three', NULL, NULL), (5, 'Lost', NULL, NULL);
INSERT INTO tblSeqDescr (SID, PID, SeqOrder, Notes)
  VALUES (4, 104, 0, NULL), (4, 101, 1, NULL), (4, 102, 2, NULL), (5, 108, 0, NULL);
)SQL";
}

// The program-wide state is reset after the base set-up, so each test starts with no first
// selection made and no leftover models.
void ProtocolModelTest::SetUp() {
    TovricTest::SetUp();
    ResetProtocolModelProgramState();
}

// The models were created with a raw pointer to m_database, so they are deleted before it is
// reset. The state is then reset again for the next test.
void ProtocolModelTest::TearDown() {
    for (int view : m_views)
        DeleteProtocolModel(view);
    m_database.reset();
    ResetProtocolModelProgramState();
    TovricTest::TearDown();
}

void ProtocolModelTest::OpenDatabase(const std::string& moreSql) {
    tovtest::MakeProtocolFixture(DatabasePath(), ExtraProtocolRows() + moreSql);
    m_database = std::make_unique<CProtocolDatabase>();
    ASSERT_EQ(m_database->OpenDatabase(DatabasePath()), S_OK);
}

// Pictures are stored after the fixture is made, because they go into the image rows that the
// fixture creates.
void ProtocolModelTest::OpenDatabaseWithPictures(const std::string& moreSql) {
    tovtest::MakeProtocolFixture(DatabasePath(), ExtraProtocolRows() + moreSql);
    tovtest::StorePatternPicture(DatabasePath(), 1, 640, 480);
    tovtest::StorePatternPicture(DatabasePath(), 2, 640, 480);
    tovtest::StorePatternPicture(DatabasePath(), 3, 320, 240);
    tovtest::StorePatternPicture(DatabasePath(), 4, 320, 240);
    m_database = std::make_unique<CProtocolDatabase>();
    ASSERT_EQ(m_database->OpenDatabase(DatabasePath()), S_OK);
}

// The view number is remembered so that TearDown can delete the model. The recorder sees every
// notification the model sends from here on.
CProtocolModel& ProtocolModelTest::NewModel(int view) {
    CProtocolModel* model = CreateProtocolModel(m_database.get(), view);
    m_views.push_back(view);
    model->SetPointSound(&m_sound);
    model->AttachObserver(&m_recorder);
    return *model;
}

}  // namespace apptest
