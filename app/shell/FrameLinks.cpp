#include "app/shell/FrameLinks.h"

#include "app/items/ItemDisplayModel.h"
#include "app/measure/SessionModel.h"
#include "app/protocol/ImageForm.h"
#include "app/protocol/ProtocolCommands.h"
#include "app/protocol/ProtocolModel.h"
#include "app/shell/MainFrame.h"

namespace {

constexpr UINT ID_NEW_SESSION = 40011;
constexpr UINT ID_SAVE_SESSION = 40013;
constexpr UINT ID_CLEAR_SESSION = 40029;
constexpr UINT ID_OPEN_ARCHIVE = 40042;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_OPEN_ITEM_DATABASE = 40066;
constexpr UINT ID_IMPORT_ITEMS = 32817;
constexpr UINT ID_SHOW_ITEM_INFO = 33003;

}  // namespace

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

CTracePaneSources MainViewPanes(CProtocolModel* protocol, CItemDisplayModel* items) {
    CTracePaneSources panes;
    panes.items = items;
    panes.imageForm = [protocol](CSessionModel& session, QWidget* parent) -> CTracePane {
        auto* form = new CImageForm(parent, protocol, &session);
        return {form, [form] { form->OnInitialUpdate(); }};
    };
    return panes;
}

void CSessionProtocolLink::ReselectProtocol() { m_model.ReselectProtocol(nullptr); }

void CSessionProtocolLink::SwitchItemLinkOff() { m_model.ClearItemLinkSwitch(); }

void CSessionProtocolLink::LoadArchiveProtocol(const CTraceList& archiveTraces) {
    m_model.LoadArchiveProtocol(&archiveTraces);
}

CMainFrameLinks::CMainFrameLinks(CMainFrame& frame, CSessionModel& session, CProtocolModel* protocol,
                                 CItemDisplayModel* items)
    : m_session(session) {
    CSessionModel* model = &session;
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
    }

    if (!protocol)
        return;
    frame.SetProtocolModel(protocol);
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
    for (UINT id : {ID_IMPORT_PROTOCOL, ID_EXPORT_PROTOCOL})
        frame.ConnectCommandRange(id, id, run, update);
}

CMainFrameLinks::~CMainFrameLinks() {
    if (m_pProtocolLink)
        m_session.SetProtocolModel(nullptr);
}
