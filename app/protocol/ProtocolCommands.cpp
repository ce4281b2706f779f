/*
 * Maps the main frame's protocol and image commands onto the protocol model through the command
 * and update-UI tables that the constructor fills. Each handler fetches the model through Model()
 * and does nothing when it is null; the update handlers then leave the item unchecked. Commands
 * that open a modal dialog or run RunTovroute hold a CTestKeysOff for that span. The image range
 * is not in the tables but is decoded in OnCmdMsg before the base lookup.
 */
#include "app/protocol/ProtocolCommands.h"

#include "anatomy/NotifyCommands.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/TestKeys.h"
#include "app/session/SessionModel.h"
#include "store/anatomy/PointLegendDialog.h"
#include "store/protocol/ProtocolDatabase.h"

CProtocolCommands::CProtocolCommands(CProtocolModel* protocolModel, CSessionModel* session)
    : m_pModel(protocolModel), m_pSessionModel(session) {
    MapCommand(ID_MERIDIAN_WALK, [this] {
        if (CProtocolModel* model = Model())
            model->ToggleMeridianWalk();
    });
    MapUpdateCommandUI(ID_MERIDIAN_WALK, [this](CCmdUI* cmdUI) {
        cmdUI->SetCheck(Model() && Model()->IsMeridianWalkActive() ? 1 : 0);
    });
    MapCommand(ID_ITEM_LINK, [this] {
        if (CProtocolModel* model = Model())
            model->ToggleItemLink();
    });
    MapUpdateCommandUI(ID_ITEM_LINK, [this](CCmdUI* cmdUI) {
        // Enabled only when a session model exists and its test mode has the kItemTestMode bit
        // set.
        cmdUI->Enable(Session() && (Session()->m_nTestMode & kItemTestMode));
        cmdUI->SetCheck(Model() && Model()->IsItemLinkOn() ? 1 : 0);
    });
    MapCommand(ID_NEXT_POINT, [this] {
        if (CProtocolModel* model = Model())
            model->StepPoint(false);
    });
    MapCommand(ID_PREVIOUS_POINT, [this] {
        if (CProtocolModel* model = Model())
            model->StepPoint(true);
    });
    MapCommand(ID_EDIT_PROTOCOLS, [this] {
        CProtocolModel* model = Model();
        if (!model)
            return;
        {
            CTestKeysOff keysOff;
            model->RunTovroute();
        }
        // After RunTovroute, observers get a CLoadProtocolListCmd; the protocol select page
        // answers it by refilling its list.
        CLoadProtocolListCmd cmd;
        model->NotifyObservers(nullptr, &cmd);
    });
    // The menu entry only shows the switch; the image form's Audio button toggles it.
    MapCommand(ID_POINT_SOUND, [] {});
    MapUpdateCommandUI(ID_POINT_SOUND, [this](CCmdUI* cmdUI) {
        cmdUI->SetCheck(Model() && Model()->m_bAudioEnable ? 1 : 0);
    });
    MapCommand(ID_POINT_LEGEND, [] {
        // The legend dialog is opened without a parent and with the test keys off while it runs.
        CTestKeysOff keysOff;
        CPointLegendDialog dialog(nullptr);
        dialog.DoModal();
    });
    MapCommand(ID_IMPORT_PROTOCOL, [this] { ImportProtocol(); });
    MapCommand(ID_EXPORT_PROTOCOL, [this] {
        CProtocolModel* model = Model();
        if (model && model->GetDatabase()) {
            CTestKeysOff keysOff;
            model->GetDatabase()->ExportProtocol(model->GetCurrentProtocolId());
        }
    });
}

CProtocolModel* CProtocolCommands::Model() const { return m_pModel; }

CSessionModel* CProtocolCommands::Session() const { return m_pSessionModel; }

void CProtocolCommands::ImportProtocol() {
    CProtocolModel* model = Model();
    CProtocolDatabase* database = model ? model->GetDatabase() : nullptr;
    if (!database)
        return;
    long sid = 0;
    {
        CTestKeysOff keysOff;
        sid = database->ImportProtocol();
    }
    // An SID of 0 means nothing was imported, and the model is left alone.
    if (sid == 0)
        return;
    // The list's records are replaced: the model must not point into the old list.
    model->ReloadProtocolList();
    // The imported protocol is selected by its SID in the freshly reloaded list.
    model->SelectProtocol(nullptr, sid);
}

bool CProtocolCommands::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    // An id of ID_SELECT_IMAGE_FIRST + 3 selects image index 3. A probe returns true without
    // selecting anything, so the range counts as handled; other codes and ids go to the base
    // tables.
    if (id >= ID_SELECT_IMAGE_FIRST && id <= ID_SELECT_IMAGE_LAST && code == CN_COMMAND) {
        if (!probeOnly)
            if (CProtocolModel* model = Model())
                model->SelectImageByIndex(nullptr, static_cast<int>(id - ID_SELECT_IMAGE_FIRST));
        return true;
    }
    return CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
}
