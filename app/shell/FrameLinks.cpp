/*
 * Wires the main frame's menu commands, update handlers and hooks to the session, item display and
 * protocol models, and links the models to each other. CMainFrameLinks builds all of this in its
 * constructor. It owns the small adapter objects the session talks to and clears every
 * registration it made on the models in its destructor, so it must be destroyed before those
 * models. The item and protocol parts are each set up only when their model is given. The free
 * helpers work out where the single-item window first appears and report a failed transmit.
 */
#include "app/shell/FrameLinks.h"

#include "anatomy/ProtocolModel.h"
#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemShortcutBar.h"
#include "app/items/ItemTransmit.h"
#include "app/items/windows/SingleItemWindow.h"
#include "app/protocol/ImageForm.h"
#include "app/protocol/ProtocolCommands.h"
#include "app/protocol/ProtocolSelectSheet.h"
#include "app/session/SessionModel.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PreferencesSheet.h"
#include "app/shell/ShellDialogs.h"
#include "platform/ui/Prompter.h"
#include "widgets/CmdUI.h"

#include <QGuiApplication>
#include <QTabBar>

#include <algorithm>

namespace {

// Command ids the frame routes. ID_ITEM_STEP_FIRST to ID_ITEM_STEP_LAST is one contiguous range
// that includes ID_SINGLE_ITEM_TEST.
constexpr UINT ID_NEW_SESSION = 40011;
constexpr UINT ID_SAVE_SESSION = 40013;
constexpr UINT ID_CLEAR_SESSION = 40029;
constexpr UINT ID_OPEN_ARCHIVE = 40042;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_OPEN_ITEM_DATABASE = 40066;
constexpr UINT ID_IMPORT_ITEMS = 32817;
constexpr UINT ID_SHOW_ITEM_INFO = 33003;
constexpr UINT ID_SELECT_ALL_ITEMS = 40034;
constexpr UINT ID_HIDE_SELECTIONS = 40085;
constexpr UINT ID_CLEAR_SELECTIONS = 40015;
constexpr UINT ID_RESET_ITEM_TREE = 40005;
constexpr UINT ID_ITEM_STEP_FIRST = 34010;
constexpr UINT ID_SINGLE_ITEM_TEST = 34014;
constexpr UINT ID_ITEM_STEP_LAST = 34018;
constexpr UINT ID_PREFERENCES = 32800;
constexpr UINT ID_TRANSMIT_ITEMS = 33007;
constexpr UINT ID_SELECT_POINT = 36003;
constexpr UINT ID_SELECT_PROTOCOL = 36004;
constexpr UINT ID_HIGHLIGHT_MERIDIAN = 36006;
constexpr UINT ID_NEW_ITEM_WIZARD = 33002;
constexpr UINT ID_ITEM_DB_PROPERTIES = 40077;
constexpr UINT ID_ADD_FAVORITES = 40051;
constexpr UINT ID_EDIT_FAVORITES = 40055;

// The main frame's item commands: item testing must be on.
void ConnectItemCommands(CMainFrame& frame, CSessionModel* session, CItemDisplayModel* items) {
    // Item testing is one bit of the session's test mode, re-read each time an update handler
    // runs.
    const auto itemTesting = [session] { return (session->m_nTestMode & kItemTestMode) != 0; };
    frame.ConnectCommand(ID_SELECT_ALL_ITEMS, [items] { items->SelectAllItems(); },
                         [items, itemTesting](CCmdUI* ui) { ui->Enable(itemTesting() && items->GetItemCount() > 0); });
    frame.ConnectCommand(ID_HIDE_SELECTIONS, [items] { items->ToggleHideSelections(); },
                         [items, itemTesting](CCmdUI* ui) {
                             ui->Enable(itemTesting() && items->GetSelectedCount() > 0);
                             ui->SetCheck(items->GetHideSelections() ? 1 : 0);
                         });
    frame.ConnectCommand(ID_CLEAR_SELECTIONS, [items] { items->DeselectAll(); },
                         [items, itemTesting](CCmdUI* ui) {
                             ui->Enable(itemTesting() && items->GetSelectedCount() > 0);
                         });
    // The status-bar pane is always enabled and shows the item display's current count.
    frame.ConnectPane(frameid::kPaneItemCount, [items](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetText("Item count: " + std::to_string(items->GetItemCount()));
    });
    frame.ConnectCommand(ID_RESET_ITEM_TREE, [items] { items->ResetSpeedTest(); }, [items](CCmdUI* ui) {
        // Reset stays available while entries are shown or while any identification condition is
        // set, even when item testing is off.
        ui->Enable(items->GetDisplayItemSet().GetCount() > 0 || items->GetNumIdentConditions() > 0);
    });
    // The stepping commands, each only while item testing is on and entries are shown;
    // the single item test among them needs item testing only (a typed name is
    // tested without any entry).
    const auto canStep = [items, itemTesting] { return itemTesting() && items->GetDisplayItemSet().GetCount() > 0; };
    frame.ConnectCommandRange(
        ID_ITEM_STEP_FIRST, ID_ITEM_STEP_LAST,
        [items, canStep, itemTesting](UINT id) {
            if (id == ID_SINGLE_ITEM_TEST) {
                if (itemTesting())
                    items->ShowSingleItemWindow();
                return;
            }
            if (!canStep())
                return;
            // Each id maps to one step by number; for example, 34012 moves to the next page and
            // 34018 to the previous page.
            switch (id) {
            case 34010: items->PreviousItem(); break;
            case 34011: items->NextItem(); break;
            case 34012: items->NextPage(); break;
            case 34013: items->PreviousColumn(); break;
            case 34015: items->NextColumn(); break;
            case 34016: items->PreviousSegment(); break;
            case 34017: items->NextSegment(); break;
            case 34018: items->PreviousPage(); break;
            default: break;
            }
        },
        [canStep, itemTesting](UINT id, CCmdUI* ui) {
            ui->Enable(id == ID_SINGLE_ITEM_TEST ? itemTesting() : canStep());
        });
    // The tray menus: copy the selected or all shown items to tray n (not recorded
    // for Undo), or test tray n. Copying the selection and testing a tray want a
    // selection; copying all wants at least one shown entry.
    const auto anySelected = [items](UINT, CCmdUI* ui) { ui->Enable(items->GetSelectedCount() > 0); };
    // The id's offset from the range start is the tray index; for example, kCopySelectedToTray + 2
    // copies the selection to tray 2. The bool chooses the selection (true) or all shown entries
    // (false).
    frame.ConnectCommandRange(
        frameid::kCopySelectedToTray, frameid::kCopySelectedToTray + frameid::kMaxTrayEntries - 1,
        [items](UINT id) { items->CopyItemsToHoldTray(static_cast<int>(id - frameid::kCopySelectedToTray), true); },
        anySelected);
    frame.ConnectCommandRange(
        frameid::kCopyAllToTray, frameid::kCopyAllToTray + frameid::kMaxTrayEntries - 1,
        [items](UINT id) { items->CopyItemsToHoldTray(static_cast<int>(id - frameid::kCopyAllToTray), false); },
        [items](UINT, CCmdUI* ui) { ui->Enable(items->GetDisplayItemSet().GetCount() > 0); });
    frame.ConnectCommandRange(
        frameid::kTestTray, frameid::kTestTray + frameid::kMaxTrayEntries - 1,
        [items](UINT id) { items->ShowHoldTrayItemsByIndex(static_cast<int>(id - frameid::kTestTray)); },
        anySelected);
    // The wizard is offered only while the item database is valid.
    frame.ConnectCommand(ID_NEW_ITEM_WIZARD, [items] { items->OnNewItemWizard(nullptr); },
                         [items](CCmdUI* ui) { ui->Enable(items->IsValid()); });
    frame.ConnectCommand(ID_ADD_FAVORITES, [items, &frame] { items->AddSelectedItemsToFavorites(&frame); },
                         [items, itemTesting](CCmdUI* ui) { ui->Enable(itemTesting() && items->GetItemCount() > 0); });
    frame.ConnectCommand(ID_EDIT_FAVORITES, [items, &frame] { items->EditFavorites(&frame); });
    frame.ConnectCommand(ID_ITEM_DB_PROPERTIES, [items, &frame] {
        CTestKeysOff keysOff;
        // The qualified call takes CItemDatabase's own count rather than the display model's
        // GetItemCount used by the other handlers. A CTestKeysOff object lives for the whole
        // properties call.
        ShowItemDatabaseProperties(items->m_strPath, items->CItemDatabase::GetItemCount(), &frame);
    });
}

}  // namespace

QPoint FirstSingleItemPosition(const CMainFrame& frame) {
    // Inside the top right corner of the live chart, where it hides the least: the
    // chart's newest readings are drawn at its left. Without a chart on show, at
    // the top right of the main window's working area below its tabs.
    constexpr int kMargin = 16;
    const auto* view = frame.findChild<CActiveTraceView*>();
    const QWidget* chart = view != nullptr ? view->GetPane(CActiveTraceView::kTraceItemList) : nullptr;
    const QWidget* working = frame.centralWidget();
    // With no central widget there is nothing to place against, so the default point is returned.
    if (working == nullptr)
        return {};
    const QWidget* area = chart != nullptr && chart->isVisible() ? chart : working;
    const QRect rect(area->mapToGlobal(QPoint(0, 0)), area->size());
    int top = rect.top();
    // Only the working-area fallback moves down: the top becomes the bottom edge of the lowest
    // visible tab bar.
    if (area != chart)
        for (const QTabBar* tabs : area->findChildren<QTabBar*>())
            if (tabs->isVisible())
                top = std::max(top, tabs->mapToGlobal(QPoint(0, tabs->height())).y());
    // A chart narrower than the window: the window reaches to its left, over the
    // item tree, not over the panes at its right.
    const int left = rect.right() - CSingleItemTestFrame::kDefaultWidth - kMargin;
    return {std::max(working->mapToGlobal(QPoint(0, 0)).x(), left), top + kMargin};
}

void OnTransmitSelectedItems(CItemDisplayModel& items) {
    // A nonzero result counts as success. Zero shows the warning, with a CTestKeysOff object alive
    // while the box is up.
    if (items.TransmitSelectedItems() != 0)
        return;
    CTestKeysOff keysOff;
    AfxMessageBox(kTransmitFailedText, MB_OK | MB_ICONWARNING);
}

// Each method does nothing when m_frame is null.
CFrameMainWindow::CFrameMainWindow(CMainFrame& frame) : m_frame(&frame) {}

void CFrameMainWindow::SetTitle(const std::string& title) {
    if (m_frame)
        m_frame->setWindowTitle(QString::fromStdString(title));
}

void CFrameMainWindow::BringToForeground() {
    if (m_frame) {
        m_frame->raise();
        m_frame->activateWindow();
    }
}

// Returns factories that build each pane when needed for a given session and parent. The second
// member is a callback for the caller to run after creation: the image form's OnInitialUpdate, and
// none for the item tree.
CTracePaneSources MainViewPanes(CProtocolModel* protocol, CItemDisplayModel* items) {
    CTracePaneSources panes;
    panes.items = items;
    panes.itemTree = [protocol, items](CSessionModel& session, QWidget* parent) -> CTracePane {
        return {new CItemTreePane(items, &session, protocol, parent), {}};
    };
    panes.imageForm = [protocol](CSessionModel& session, QWidget* parent) -> CTracePane {
        auto* form = new CImageForm(parent, protocol, &session);
        return {form, [form] { form->OnInitialUpdate(); }};
    };
    return panes;
}

// The link classes adapt the models to the session's interfaces. Where a model method takes a
// pointer, they pass the address of the argument, or null.
void CSessionItemLink::AddManualItem() { m_model.AddManualItem(); }

long CSessionItemLink::GetTestItemId() const { return m_model.GetTestItemId(); }

std::string CSessionItemLink::GetTestCaption() const { return m_model.GetTestCaption(); }

void CSessionItemLink::ResetSpeedTest() { m_model.ResetSpeedTest(); }

void CSessionItemLink::RefreshHoldTrayLists() { m_model.RefreshHoldTrayLists(); }

void CSessionItemLink::ClearHideSelections() { m_model.ClearHideSelections(); }

void CSessionItemLink::LoadDisplayItemsFromIds(const std::vector<long>& itemIds) {
    m_model.LoadDisplayItemsFromIds(&itemIds);
}

void CSessionProtocolLink::ReselectProtocol() { m_model.ReselectProtocol(nullptr); }

void CSessionProtocolLink::SwitchItemLinkOff() { m_model.ClearItemLinkSwitch(); }

void CSessionProtocolLink::LoadArchiveProtocol(const CTraceList& archiveTraces) {
    m_model.LoadArchiveProtocol(&archiveTraces);
}

CMainFrameLinks::CMainFrameLinks(CMainFrame& frame, CSessionModel& session, CProtocolModel* protocol,
                                 CItemDisplayModel* items, COstrandDevice* device)
    : m_session(session) {
    CSessionModel* model = &session;
    // The preferences encoder exists only with a device; otherwise RunPreferences gets a null
    // encoder. The handler holds the raw pointer, which stays valid while this object owns it.
    if (device)
        m_pPrefsEncoder = std::make_unique<COstrandPrefsEncoder>(*device);
    frame.ConnectCommand(ID_PREFERENCES, [&frame, model, protocol, encoder = m_pPrefsEncoder.get()] {
        RunPreferences(frame, *model, protocol, encoder);
    });
    frame.ConnectCommand(ID_NEW_SESSION, [model] { model->OnNewSession(); });
    frame.ConnectCommand(ID_SAVE_SESSION, [model] { model->OnSaveSession(); },
                         [model](CCmdUI* ui) { model->OnUpdateSaveSession(ui); });
    frame.ConnectCommand(ID_CLEAR_SESSION, [model] { model->OnClearSession(); },
                         [model](CCmdUI* ui) { model->OnUpdateClearSession(ui); });
    frame.ConnectCommand(ID_OPEN_ARCHIVE, [model] { model->OpenSessionViewer(); });
    // Both open the print options, whose page offers printing and the preview.
    for (UINT id : {ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
        frame.ConnectCommand(id, [model, &frame] { model->OnFilePrint(&frame); });
    // Stopping the measuring and the save question are the session's.
    frame.m_saveIfModified = [model] { return model->CheckSessionOnExit(); };

    if (items) {
        frame.ConnectCommand(ID_OPEN_ITEM_DATABASE,
                             [items, model] { items->OnOpenItemDatabase([model] { return model->ClearSession(0); }); });
        frame.ConnectCommand(ID_IMPORT_ITEMS, [items] { items->OnImportItems(); });
        frame.ConnectCommand(ID_SHOW_ITEM_INFO, [items, &frame] { items->ShowItemInfo(&frame); },
                             [items](CCmdUI* ui) { items->OnUpdateShowItemInfo(ui); });
        ConnectItemCommands(frame, model, items);
        frame.ConnectCommand(ID_TRANSMIT_ITEMS, [items] { OnTransmitSelectedItems(*items); },
                             [items](CCmdUI* ui) { ui->Enable(items->GetTransmitInterfaceType() != kLumivaneNone); });
        // m_pItems is kept for the destructor, which uses it only when m_pItemLink is set.
        m_pItems = items;
        m_pItemLink = std::make_unique<CSessionItemLink>(*items);
        items->SetHoldTraySession(model);
        // The session reaches the item display only through m_pItemLink, which lives as long as
        // this object.
        session.SetTestItemSource(m_pItemLink.get());
        session.SetItemDisplay(m_pItemLink.get());
        CItemDisplayLinks links;
        links.resetPotencyAndDosage = [model] {
            model->SelectPotency(nullptr, -1);
            model->SelectDosage(nullptr, -1);
        };
        if (protocol)
            links.clearItemLink = [protocol] { protocol->SetItemLink(nullptr, false); };
        links.shiftHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; };
        links.clearSession = [model] { return model->ClearSession(1) == 1; };
        links.refuseDuringContact = [model] { return model->RefuseDuringProbeContact(); };
        // Each single-item window opens at the position worked out from the frame's current
        // layout.
        items->SetSingleItemWindowMaker([items, model, &frame]() -> ISingleItemWindow* {
            return CSingleItemTestFrame::Open(*items, *model, &frame, FirstSingleItemPosition(frame));
        });
        items->SetLinks(std::move(links));
    }

    // Without a protocol model, none of the protocol commands, hooks or links below are set up.
    if (!protocol)
        return;
    frame.SetProtocolModel(protocol);
    frame.ConnectCommand(ID_SELECT_PROTOCOL, [protocol, &frame] { ShowProtocolSheet(*protocol, false, &frame); });
    // Point selection and meridian highlighting open the same sheet as protocol selection, with
    // true instead of false as the second argument.
    for (UINT id : {ID_SELECT_POINT, ID_HIGHLIGHT_MERIDIAN})
        frame.ConnectCommand(id, [protocol, &frame] { ShowProtocolSheet(*protocol, true, &frame); });
    // In point testing the probe button steps the open single-item window's potency
    // or dosage, when the window steps them, instead of the point.
    if (items)
        SetSingleItemProbeHook([items] { return items->StepSingleItemWindow(); });
    frame.m_selectProtocol = [protocol](long protocolId) { protocol->SelectProtocol(nullptr, protocolId); };
    m_pProtocolLink = std::make_unique<CSessionProtocolLink>(*protocol);
    session.SetProtocolModel(m_pProtocolLink.get());

    // The image form, in its routing slot, has these first; the frame's handlers,
    // which own this target, take them while there is no image form.
    const auto commands = std::make_shared<CProtocolCommands>(protocol, &session);
    const auto run = [commands](UINT id) { commands->OnCmdMsg(id, CN_COMMAND, nullptr); };
    const auto update = [commands](UINT id, CCmdUI* ui) { commands->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, ui); };
    frame.ConnectCommandRange(ID_SELECT_IMAGE_FIRST, ID_SELECT_IMAGE_LAST, run, update);
    frame.ConnectCommandRange(ID_MERIDIAN_WALK, ID_POINT_SOUND, run, update);
    // One-id ranges route these two commands through the same handler pair.
    for (UINT id : {ID_IMPORT_PROTOCOL, ID_EXPORT_PROTOCOL})
        frame.ConnectCommandRange(id, id, run, update);
}

// Removes every registration on the session and item models that points at objects this destructor
// is about to free. Each group is undone only if the constructor set it up.
CMainFrameLinks::~CMainFrameLinks() {
    if (m_pItemLink) {
        m_session.SetTestItemSource(nullptr);
        m_session.SetItemDisplay(nullptr);
        m_pItems->SetLinks({});
        m_pItems->SetHoldTraySession(nullptr);
        m_pItems->SetSingleItemWindowMaker({});
    }
    if (m_pProtocolLink) {
        m_session.SetProtocolModel(nullptr);
        SetSingleItemProbeHook({});
    }
}
