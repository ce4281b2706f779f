// CMainFrameLinks: the main frame connected to the session, protocol and item models, in
// one place. The application object makes it right after the frame and deletes it
// right after the frame, before any model goes.
//
// Contract:
//  - Commands: 40011 New Session, 40013 Save Session, 40029 Clear Session go to the
//    session model with its update handlers; the protocol and image commands
//    (6000-6999, 36012-36017, 40063, 40064) go to one CProtocolCommands that the
//    frame's handlers own, after the image form's routing slot has had its turn.
//    40066 Open Item Database, 32817 Import Items, 33003 Show Item Info, 33002
//    New Item Wizard, 34014 Single Item Test and 33007 Transmit Selected Items
//    (enabled unless the transmit device is "None"), 40051 Add Selected Items to
//    Favorites (item testing with items shown) and 40055 Edit Favorites go to the
//    item model, which clears the session through the session model; 40077
//    shows the item database's properties. 32800 runs the preferences
//    (PreferencesSheet.h); 36004 opens the protocol and meridian sheet at its
//    protocol page, 36003 and 36006 at its meridian page (both need the protocol
//    model).
//  - Hooks: the exit check's save question is the session model's own
//    (CheckSessionOnExit: Cancel keeps the program running and skips the backup);
//    TovricSelectProtocolMsg selects through the protocol model; the frame
//    observes the protocol model. The item model opens the single-item window over
//    the frame, and in point testing the probe button steps that window first.
//  - The session model reaches the protocol model (clearing a session, loading an
//    archive) through the adapter here, installed while the links live.
//  - The adapters of the composition root live here too: the main window as the
//    session model sees it (CFrameMainWindow, installed by the application object
//    with the frame) and the panes of the main window's view (MainViewPanes).
#pragma once

#include "app/live/ActiveTraceView.h"
#include "app/session/SessionLinks.h"

#include <QPoint>
#include <QPointer>

#include <memory>

class CItemDisplayModel;
class CMainFrame;
class COstrandDevice;
class COstrandPrefsEncoder;
class CProtocolModel;
class CSessionModel;

// Where the single-item window opens while it has no placement of its own: clear of
// the main window's menus, tool bars and tabs, at the top right of the live chart
// (screen coordinates).
QPoint FirstSingleItemPosition(const CMainFrame& frame);

// The protocol model as the session model sees it.
class CSessionProtocolLink final : public ISessionProtocolModel {
public:
    explicit CSessionProtocolLink(CProtocolModel& model) : m_model(model) {}
    void ReselectProtocol() override;
    void SwitchItemLinkOff() override;
    void LoadArchiveProtocol(const CTraceList& archiveTraces) override;

private:
    CProtocolModel& m_model;
};

// The item display model as the session model sees it: a typed item added when a
// trace is stored, the labels of the finished trace and the display that clearing a
// session and loading an archive change.
class CSessionItemLink final : public ITestItemSource, public ISessionItemDisplay {
public:
    explicit CSessionItemLink(CItemDisplayModel& model) : m_model(model) {}
    void AddManualItem() override;
    long GetTestItemId() const override;
    std::string GetTestCaption() const override;
    void ResetSpeedTest() override;
    void ClearHideSelections() override;
    void LoadDisplayItemsFromIds(const std::vector<long>& itemIds) override;
    void RefreshHoldTrayLists() override;

private:
    CItemDisplayModel& m_model;
};

// The main window as the session model sees it: its title, and bringing it forward.
// Nothing happens once the frame is gone.
class CFrameMainWindow final : public ISessionMainWindow {
public:
    explicit CFrameMainWindow(CMainFrame& frame);
    void SetTitle(const std::string& title) override;
    void BringToForeground() override;

private:
    QPointer<CMainFrame> m_frame;
};

// What the main window's active trace view needs of the other models: the item
// display model for the live chart, and the image form of point testing on the
// protocol model. Either may be null.
CTracePaneSources MainViewPanes(CProtocolModel* protocol, CItemDisplayModel* items);

// 33007 "Transmit Selected Items": the selected items to the transmit device; a
// failure ends with "There was an error transmitting the items. The Lumivane may
// be offline.".
void OnTransmitSelectedItems(CItemDisplayModel& items);

class CMainFrameLinks {
public:
    // `protocol` and `items` may be null (no such model): their commands then stay
    // disabled. `device` (may be null) is what the preferences' encoder page shows.
    CMainFrameLinks(CMainFrame& frame, CSessionModel& session, CProtocolModel* protocol,
                    CItemDisplayModel* items = nullptr, COstrandDevice* device = nullptr);
    ~CMainFrameLinks();
    CMainFrameLinks(const CMainFrameLinks&) = delete;
    CMainFrameLinks& operator=(const CMainFrameLinks&) = delete;

private:
    CSessionModel& m_session;
    CItemDisplayModel* m_pItems = nullptr;
    std::unique_ptr<CSessionProtocolLink> m_pProtocolLink;
    std::unique_ptr<CSessionItemLink> m_pItemLink;
    std::unique_ptr<COstrandPrefsEncoder> m_pPrefsEncoder;
};
