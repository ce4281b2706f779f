/*
 * Helpers shared by the session save tests. FakeSessionLinks stands in for the item display,
 * protocol model and main window while it lives, and records each call's name in `calls` along
 * with the last item ids, archive trace count and title. SaveSessionTest builds a database with
 * two hold trays plus the test's SQL, initialises the model on it and creates viewer model 0. It
 * then adds traces, fills trays, and queries or changes the file directly.
 */
#include "app/session/tests/SessionSaveFixture.h"

#include "app/session/SessionViewerModel.h"
#include "store/session/tests/SessionFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/WhenModal.h"

#include <fstream>
#include <sstream>

namespace apptest {

// Registers this object in all three roles. The destructor sets them back to nullptr so the model
// never keeps a pointer to a destroyed fake.
FakeSessionLinks::FakeSessionLinks(CSessionModel& model) : m_model(model) {
    m_model.SetItemDisplay(this);
    m_model.SetProtocolModel(this);
    m_model.SetMainWindow(this);
}

FakeSessionLinks::~FakeSessionLinks() {
    m_model.SetItemDisplay(nullptr);
    m_model.SetProtocolModel(nullptr);
    m_model.SetMainWindow(nullptr);
}

void FakeSessionLinks::LoadDisplayItemsFromIds(const std::vector<long>& ids) {
    calls.push_back("show items");
    itemIds = ids;
}

void FakeSessionLinks::LoadArchiveProtocol(const CTraceList& traces) {
    calls.push_back("archive protocol");
    archiveProtocolTraces = traces.GetCount();
}

void FakeSessionLinks::SetTitle(const std::string& newTitle) {
    calls.push_back("title " + newTitle);
    title = newTitle;
}

// Returns -1 when no tray has that id, which tells a missing tray apart from an empty one (0).
int TrayItemCount(const CHoldTrayList& trays, long trayId) {
    const CHoldTray* tray = trays.GetItemFromId(trayId);
    return tray ? tray->m_Items.GetCount() : -1;
}

std::string PrintOptionsPage(CSessionViewerModel& viewer, const std::function<void()>& open) {
    std::string page;
    // The handler is armed before open() runs so it catches the dialog open() shows; it reads the
    // report file while the dialog is up, then cancels it so open() returns.
    tovtest::WhenModal([&](QWidget* dialog) {
        std::ifstream in(viewer.GetReportFileName(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        page = text.str();
        tovtest::ClickButton(dialog, IDCANCEL);
    });
    open();
    return page;
}

void SaveSessionTest::Open(const std::string& rowsSql, const std::string& encoding) {
    tovtest::MakeDatabase(DbPath(), tovtest::DatabaseKind::Session,
                          "INSERT INTO tblHoldTrays (TrayID, DisplayName, DisplayOrder) VALUES "
                          "(1, 'Tray A', 0), (2, 'Tray B', 1);" +
                              rowsSql,
                          encoding);
    ASSERT_EQ(Model().InitDatabase(), 1);
    ASSERT_EQ(Model().NewViewerModel()->GetViewerId(), 0);
}

void SaveSessionTest::OpenModel(const std::string& rowsSql, const std::string& encoding) {
    Open("INSERT INTO tblPatients (PatientID, FirstName, LastName) VALUES (1, 'Jane', 'Doe'), (2, 'John', 'Smith');"
         "INSERT INTO tblTesters (TesterID, FirstName, LastName) VALUES (1, 'Eva', 'Zeller');" +
             rowsSql,
         encoding);
}

void SaveSessionTest::OpenEmptyModel() { Open({}); }

CSessionViewerModel& SaveSessionTest::Viewer0() { return *Model().FindViewerModel(0); }

CMeasurementTrace* SaveSessionTest::AddFullTrace(const std::string& item, const std::string& point, int samples) {
    // The trace number is the current count plus one, so the first trace gets 1 and the next 2.
    CMeasurementTrace* trace = AddTrace(item, point, static_cast<unsigned>(Model().GetTraces().GetCount() + 1));
    for (int i = 0; i < samples; ++i)
        trace->m_Samples.push_back((i * 37 + static_cast<int>(item.size())) % 1000);
    trace->m_Peak = 900 + static_cast<long>(item.size());
    trace->m_Hold = 800;
    trace->m_Drop = 12;
    return trace;
}

void SaveSessionTest::PutInTray(long trayId, const std::vector<std::string>& names) {
    CHoldTray* tray = Model().m_pHoldTrayList->GetItemFromId(trayId);
    ASSERT_NE(tray, nullptr);
    long itemId = 0;
    for (const std::string& name : names) {
        auto* item = new CHoldTrayItem;
        item->m_TrayID = trayId;
        item->m_ItemName = name;
        // Item ids restart at 1 on each call, so two calls for the same tray repeat ids.
        item->m_ItemID = ++itemId;
        tray->m_Items.AddToEnd(item);
    }
}

std::string SaveSessionTest::Scalar(const std::string& sql) const { return tovtest::QueryScalar(DbPath(), sql); }

void SaveSessionTest::Exec(const std::string& sql) const { tovtest::ExecOnDatabase(DbPath(), sql); }

}  // namespace apptest
