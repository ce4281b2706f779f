// What the tests of whole sessions, the save dialogs and the viewer model share: a
// session model on a database of the test's own with two clients, a tester and two
// hold trays, viewer model 0, full traces, tray contents, and fakes of the item
// display model, the protocol model and the main window.
#pragma once

#include "app/session/tests/SessionModelFixture.h"

#include <functional>
#include <string>
#include <vector>

class CSessionViewerModel;

namespace apptest {

// Records what the session model asks of the item display model, the protocol
// model and the main window; installed in the model while it lives.
class FakeSessionLinks : public ISessionItemDisplay, public ISessionProtocolModel, public ISessionMainWindow {
public:
    explicit FakeSessionLinks(CSessionModel& model);
    ~FakeSessionLinks() override;
    FakeSessionLinks(const FakeSessionLinks&) = delete;
    FakeSessionLinks& operator=(const FakeSessionLinks&) = delete;

    void ResetSpeedTest() override { calls.push_back("reset speed test"); }
    void ClearHideSelections() override { calls.push_back("show selections"); }
    void LoadDisplayItemsFromIds(const std::vector<long>& ids) override;
    void RefreshHoldTrayLists() override { calls.push_back("refresh trays"); }
    void ReselectProtocol() override { calls.push_back("reselect protocol"); }
    void SwitchItemLinkOff() override { calls.push_back("item link off"); }
    void LoadArchiveProtocol(const CTraceList& traces) override;
    void SetTitle(const std::string& newTitle) override;
    void BringToForeground() override { calls.push_back("to front"); }

    std::vector<std::string> calls;
    std::vector<long> itemIds;
    int archiveProtocolTraces = -1;
    std::string title;

private:
    CSessionModel& m_model;
};

// The number of items in that tray of the list; -1 without such a tray.
int TrayItemCount(const CHoldTrayList& trays, long trayId);

// The viewer's report page that the print options dialog opens on: `open` runs the
// dialog (the viewer's PrintSession, a print command), which is cancelled once the
// page is read.
std::string PrintOptionsPage(CSessionViewerModel& viewer, const std::function<void()>& open);

class SaveSessionTest : public SessionModelTest {
protected:
    // The database with clients 1 Jane Doe and 2 John Smith, tester 1 Eva Zeller,
    // trays 1 "Tray A" and 2 "Tray B", and `rowsSql`; the model on it with viewer
    // model 0. `encoding`: the file's text encoding when not UTF-8 ("UTF-16le").
    void OpenModel(const std::string& rowsSql = {}, const std::string& encoding = {});
    // The same database without clients and testers.
    void OpenEmptyModel();
    CSessionViewerModel& Viewer0();
    // A stored trace with `samples` samples and a Peak, Hold and Drop of its own.
    CMeasurementTrace* AddFullTrace(const std::string& item, const std::string& point, int samples);
    // Items with these names (item ids 1, 2, ...) in the model's tray.
    void PutInTray(long trayId, const std::vector<std::string>& names);

    std::string DbPath() const { return AppFile("session.mdb"); }
    std::string Scalar(const std::string& sql) const;
    void Exec(const std::string& sql) const;

private:
    void Open(const std::string& rowsSql, const std::string& encoding = {});
};

}  // namespace apptest
