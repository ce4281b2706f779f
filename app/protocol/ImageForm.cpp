/*
 * Builds a pane with an anatomy view between two tool bars at the top and a combo box of points at
 * the bottom, and passes button, menu and combo choices on to the protocol model. Commands go
 * through OnCmdMsg: the view gets the first chance, then the image and protocol menu id ranges,
 * then the command map filled in the constructor. After a command is handled, UpdateControls
 * re-runs the update handlers to set the check and enable state of the four toggle buttons. Model
 * notifications come back through OnModelNotify, which refills the combo, renames the drop-down
 * buttons and rebuilds the protocol menu. OnInitialUpdate must run once the pane sits in its
 * window: it registers in the frame slots and attaches as observer, and the destructor undoes
 * both.
 */
#include "app/protocol/ImageForm.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/NotifyCommands.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/TestKeys.h"
#include "app/core/FrameSlots.h"
#include "app/session/SessionModel.h"
#include "platform/base/Strings.h"
#include "platform/ui/ControlId.h"
#include "store/protocol/ProtocolDatabase.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Widths in pixels. RecalcLayout gives the top bar this fixed width whatever the pane's width.
constexpr int kImageBarWidth = 410;
constexpr int kImageButtonWidth = 140;
constexpr int kButtonWidth = 80;

// Null when there is no model, so the menu builders and image lookups simply skip their work.
CProtocolDatabase* DatabaseOf(const CProtocolModel* model) { return model ? model->GetDatabase() : nullptr; }

// A name on a button of fixed width: a long one is cut at its end with an ellipsis,
// as Windows tool bars draw it, rather than centred and cut at both ends; the tool
// tip then holds the whole name.
void SetButtonName(QToolButton* button, const std::string& name) {
    const QString text = QString::fromStdString(name);
    button->setText(text);
    const QFontMetrics metrics(button->font());
    // The width the button needs beyond its text. Example: a size hint of 170 for text 120 wide
    // gives a frame of 50, so a 140-wide button has 90 pixels for the name.
    const int frame = button->sizeHint().width() - metrics.horizontalAdvance(text);   // arrow, margins
    const int room = button->width() - frame;
    // Negative room, as when the frame is wider than the button, is clamped to zero rather than
    // passed on.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0));
    button->setText(shown);
    // The tool tip stays empty when the name fits whole.
    button->setToolTip(shown == text ? QString() : text);
}

}  // namespace

// Only builds widgets and the command map; nothing is attached to the model until OnInitialUpdate.
CImageForm::CImageForm(QWidget* parent, CProtocolModel* model, CSessionModel* session)
    : QWidget(parent), m_pModel(model), m_pSessionModel(session) {
    setObjectName("ImageForm");
    m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_boldFont = m_font;
    m_boldFont.setBold(true);
    m_largeBoldFont = m_boldFont;
    // A font given in pixels has no point size, so its pixel size is scaled instead, in integer
    // steps: 13 px becomes 19 px.
    if (m_largeBoldFont.pointSizeF() > 0)
        m_largeBoldFont.setPointSizeF(m_largeBoldFont.pointSizeF() * 1.5);
    else
        m_largeBoldFont.setPixelSize(m_largeBoldFont.pixelSize() * 3 / 2);

    m_pView = new CAnatomyView(this);
    m_pView->SetModel(m_pModel);

    // The menus exist before the buttons that take them through setMenu.
    BuildImageMenu();
    BuildProtocolMenu();

    // "Image" and "Protocol": drop-down buttons in the bold font.
    m_pImageBar = new QToolBar(this);
    SetControlId(m_pImageBar, IDR_IMAGE_BAR);
    m_pImageBar->setFont(m_boldFont);
    // Each button click is routed through OnCmdMsg like a menu command, so the same map and
    // UpdateControls run; the control id lets GetButton find the button later.
    const auto addButton = [this](QToolBar* bar, unsigned id, const char* text, int width, bool checkable) {
        auto* button = new QToolButton(bar);
        SetControlId(button, static_cast<int>(id));
        button->setText(QString::fromUtf8(text));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setCheckable(checkable);
        button->setFixedWidth(width);
        bar->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, id] { OnCmdMsg(id, CN_COMMAND, nullptr); });
        return button;
    };
    // The main part of this button shows the next image and its arrow opens the image list.
    QToolButton* image = addButton(m_pImageBar, ID_NEXT_IMAGE, "Image", kImageButtonWidth, false);
    image->setMenu(m_pImageMenu);
    image->setPopupMode(QToolButton::MenuButtonPopup);
    QToolButton* protocol = addButton(m_pImageBar, ID_PROTOCOL_BUTTON, "Protocol", kImageButtonWidth, false);
    protocol->setMenu(m_pProtocolMenu);
    protocol->setPopupMode(QToolButton::InstantPopup);

    m_pButtonBar = new QToolBar(this);
    SetControlId(m_pButtonBar, IDR_BUTTON_BAR);
    m_pButtonBar->setFont(m_font);
    addButton(m_pButtonBar, ID_MERIDIAN_WALK, "Branch", kButtonWidth, true);
    addButton(m_pButtonBar, ID_ITEM_LINK, "Item Link", kButtonWidth, true);
    addButton(m_pButtonBar, ID_ALTERNATE_VIEW, "Alt view", kButtonWidth, true);
    addButton(m_pButtonBar, ID_POINT_SOUND, "Audio", kButtonWidth, true);

    m_pCombo = new QComboBox(this);
    SetControlId(m_pCombo, IDC_POINT_COMBO);
    // activated fires only on a user's choice, not on setCurrentIndex, so the selection set in
    // OnModelNotify does not loop back into SelectPoint.
    connect(m_pCombo, &QComboBox::activated, this, [this](int index) { OnComboSelection(index); });

    // The form's own commands.
    MapCommand(ID_NEXT_IMAGE, [this] {
        if (m_pModel)
            m_pModel->ShowNextImage(this);
    });
    // An empty handler, so the id has an entry in the command map; protocol choices arrive through
    // the menu's own ids.
    MapCommand(ID_PROTOCOL_BUTTON, [] {});
    MapCommand(ID_MERIDIAN_WALK, [this] {
        if (m_pModel)
            m_pModel->ToggleMeridianWalk();
    });
    MapUpdateCommandUI(ID_MERIDIAN_WALK, [this](CCmdUI* cmdUI) {
        cmdUI->SetCheck(m_pModel && m_pModel->IsMeridianWalkActive() ? 1 : 0);
    });
    MapCommand(ID_ITEM_LINK, [this] {
        if (m_pModel)
            m_pModel->ToggleItemLink();
    });
    MapUpdateCommandUI(ID_ITEM_LINK, [this](CCmdUI* cmdUI) {
        // The item link can only be switched while the session is in item test mode.
        cmdUI->Enable(IsItemTesting());
        cmdUI->SetCheck(m_pModel && m_pModel->IsItemLinkOn() ? 1 : 0);
    });
    MapCommand(ID_ALTERNATE_VIEW, [this] { ToggleAlternateView(); });
    MapUpdateCommandUI(ID_ALTERNATE_VIEW, [this](CCmdUI* cmdUI) {
        // Enabled only when the current image has an alternate, i.e. a nonzero id.
        cmdUI->Enable(m_pModel && m_pModel->CurrentAlternateImageId() != 0);
        cmdUI->SetCheck(m_pView->IsAlternateView() ? 1 : 0);
    });
    MapCommand(ID_NEXT_POINT, [this] {
        if (m_pModel)
            m_pModel->StepPoint(false);
    });
    MapCommand(ID_PREVIOUS_POINT, [this] {
        if (m_pModel)
            m_pModel->StepPoint(true);
    });
    MapCommand(ID_EDIT_PROTOCOLS, [this] { EditProtocols(); });
    MapCommand(ID_POINT_SOUND, [this] {
        if (m_pModel)
            m_pModel->m_bAudioEnable = m_pModel->m_bAudioEnable ? 0 : 1;
    });
    MapUpdateCommandUI(ID_POINT_SOUND, [this](CCmdUI* cmdUI) {
        cmdUI->SetCheck(m_pModel && m_pModel->m_bAudioEnable ? 1 : 0);
    });
    RecalcLayout();
}

// Detaching first keeps the model from notifying a pane that is being destroyed.
CImageForm::~CImageForm() {
    if (m_pModel) {
        m_pModel->DetachObserver(this);
        // The item link belongs to this pane: off without telling anyone.
        m_pModel->ClearItemLinkSwitch();
    }
    // The slot is cleared only if it still points to this pane; m_pFrame stays null when
    // OnInitialUpdate found no frame.
    if (CFrameSlots* frame = FrameSlotsOf(m_pFrame.data()); frame && frame->m_pImageForm == this)
        frame->m_pImageForm = nullptr;
}

void CImageForm::OnInitialUpdate() {
    // Repeat calls do nothing.
    if (m_bInitialised)
        return;
    if (CFrameSlots* frame = FrameSlotsOf(window())) {
        m_pFrame = window();
        frame->m_pImageForm = this;
    }
    m_pCombo->setFont(m_largeBoldFont);
    // The view is initialised before FillCombo, which lists the points of the view's image.
    m_pView->OnInitialUpdate(m_pSessionModel);
    FillCombo();
    m_bInitialised = 1;
    RecalcLayout();
    if (m_pModel) {
        // Attaching after the combo is filled means the notifications raised by RefreshProtocol
        // find it ready.
        m_pModel->AttachObserver(this);
        m_pModel->RefreshProtocol(nullptr);
    }
    UpdateControls();
}

QToolButton* CImageForm::GetButton(unsigned id) const {
    // Null if no control has this id or it is not a tool button; callers check.
    return qobject_cast<QToolButton*>(FindControl(this, static_cast<int>(id)));
}

// --- menus and the combo box --------------------------------------------------------------------

void CImageForm::BuildImageMenu() {
    if (!m_pImageMenu)
        m_pImageMenu = new QMenu(this);
    m_pImageMenu->clear();
    const CProtocolDatabase* database = DatabaseOf(m_pModel);
    if (!database)
        return;
    POSITION position = database->GetFirstImagePos();
    unsigned id = ID_SELECT_IMAGE_FIRST;
    // Ids run from the first to the last id of the range; images beyond it are left out of the
    // menu.
    while (position && id <= ID_SELECT_IMAGE_LAST) {
        long iid = 0;
        CTovricImage* image = nullptr;
        database->GetNextImage(position, iid, image);
        // Detail images keep their index: the id stays the image's list position.
        if (image && !image->m_bIsDetailImage) {
            QAction* action = m_pImageMenu->addAction(QString::fromStdString(image->m_strImageName));
            connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, CN_COMMAND, nullptr); });
            action->setData(id);
        }
        // The id advances for every image, detail or null ones included, so id minus the first id
        // is the list position. Example: images A, detail B, C give A the first id and C the first
        // id plus 2.
        ++id;
    }
}

void CImageForm::BuildProtocolMenu() {
    if (!m_pProtocolMenu)
        m_pProtocolMenu = new QMenu(this);
    // Built again while one of its entries is being chosen: the old ones go later.
    for (QAction* action : m_pProtocolMenu->actions()) {
        m_pProtocolMenu->removeAction(action);
        // deleteLater matters because choosing an entry can lead, through SelectShownProtocol and
        // the protocol select notification, back here while that entry's signal is running.
        action->deleteLater();
    }
    m_menuProtocols.clear();
    const CProtocolDatabase* database = DatabaseOf(m_pModel);
    if (!database)
        return;
    POSITION position = database->GetFirstProtocolPos();
    unsigned id = ID_SELECT_PROTOCOL_FIRST;
    while (position && id <= ID_SELECT_PROTOCOL_LAST) {
        CTovricProtocol* protocol = nullptr;
        database->GetNextProtocol(position, protocol);
        // A snapshot parallel to the actions: entry i belongs to the first id plus i. A null
        // protocol still gets an entry, with id 0 and an empty name, to keep the indices aligned.
        m_menuProtocols.emplace_back(protocol ? protocol->m_nSID : 0, protocol ? protocol->m_strSeqName : std::string());
        QAction* action =
            m_pProtocolMenu->addAction(QString::fromStdString(protocol ? protocol->m_strSeqName : std::string()));
        connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id, CN_COMMAND, nullptr); });
        action->setData(id);
        ++id;
    }
}

// The point must not be null. Only the code is trimmed; the description is tested trimmed but
// joined as stored, so code " K1 " and description "x" give "K1: x".
std::string CImageForm::EntryText(const CAnatomyPoint* point) {
    // A point without a description is named by its code alone: no colon left hanging.
    const std::string code = Trim(point->m_strPointCode);
    if (Trim(point->m_strDescription).empty())
        return code;
    return code + ": " + point->m_strDescription;
}

void CImageForm::FillCombo() {
    m_pCombo->clear();
    // Entry 0 is blank and carries a null point, so choosing it passes null to SelectPoint.
    m_pCombo->addItem(" ", QVariant::fromValue<void*>(nullptr));
    for (CAnatomyPoint* point : m_pView->GetImage().GetPointList())
        m_pCombo->addItem(QString::fromStdString(EntryText(point)), QVariant::fromValue<void*>(point));
    m_pCombo->setCurrentIndex(0);
}

void CImageForm::OnComboSelection(int index) {
    // Index -1, meaning no entry, is ignored.
    if (!m_pModel || index < 0)
        return;
    auto* point = static_cast<CAnatomyPoint*>(m_pCombo->itemData(index).value<void*>());
    // The model is told whether the alternate image is shown, so the point is selected on that
    // image.
    m_pModel->SelectPoint(this, point, true, true, true, m_pView->IsAlternateView());
}

// --- commands ----------------------------------------------------------------------------------------

bool CImageForm::IsItemTesting() const { return m_pSessionModel && (m_pSessionModel->m_nTestMode & kItemTestMode); }

void CImageForm::ToggleAlternateView() {
    if (!m_pModel)
        return;
    if (m_pView->IsAlternateView())
        m_pModel->ShowMainImage(this);
    else
        m_pModel->ShowAlternateImage(this);
}

void CImageForm::EditProtocols() {
    if (!m_pModel)
        return;
    {
        // The scoped object lives only while RunTovroute runs and is gone before observers are
        // notified.
        CTestKeysOff keysOff;
        m_pModel->RunTovroute();
    }
    CLoadProtocolListCmd cmd;
    // All observers, this pane included, rebuild their protocol menus from the edited list.
    m_pModel->NotifyObservers(nullptr, &cmd);
}

bool CImageForm::OnCmdMsg(UINT id, int code, CCmdUI* cmdUI, bool probeOnly) {
    // Commands the view handles return here without UpdateControls being run.
    if (m_pView && m_pView->OnCmdMsg(id, code, cmdUI, probeOnly))
        return true;
    const bool image = id >= ID_SELECT_IMAGE_FIRST && id <= ID_SELECT_IMAGE_LAST;
    const bool protocol = id >= ID_SELECT_PROTOCOL_FIRST && id <= ID_SELECT_PROTOCOL_LAST;
    // Menu ids are claimed only for commands; with probeOnly the answer is true and nothing is
    // done.
    if ((image || protocol) && code == CN_COMMAND) {
        if (!probeOnly && m_pModel) {
            if (image) {
                // The offset from the first id is the image's list position, as BuildImageMenu
                // assigned it.
                m_pModel->SelectImageByIndex(this, static_cast<int>(id - ID_SELECT_IMAGE_FIRST));
            } else if (const std::size_t index = id - ID_SELECT_PROTOCOL_FIRST; index < m_menuProtocols.size()) {
                // The protocol the menu showed, as the file holds it now.
                const auto [sid, name] = m_menuProtocols[index];
                // The id and name come from the snapshot, so an id past its end after the list
                // shrank does nothing.
                m_pModel->SelectShownProtocol(nullptr, sid, name);
            }
            UpdateControls();
        }
        return true;
    }
    const bool handled = CCmdTarget::OnCmdMsg(id, code, cmdUI, probeOnly);
    // Buttons are refreshed only after a command was actually carried out.
    if (handled && code == CN_COMMAND && !probeOnly)
        UpdateControls();
    return handled;
}

void CImageForm::UpdateControls() {
    // The image and protocol buttons are left out: they have no update handlers and are renamed by
    // notifications.
    for (unsigned id : {ID_MERIDIAN_WALK, ID_ITEM_LINK, ID_ALTERNATE_VIEW, ID_POINT_SOUND}) {
        CCmdUI cmdUI;
        cmdUI.m_nID = id;
        // Gives each update handler the button it sets.
        cmdUI.m_pOther = GetButton(id);
        CCmdTarget::OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &cmdUI);
    }
}

// --- notifications and layout -------------------------------------------------------------------

void CImageForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->GetMessageId()) {
    case CUpdatePointTextCmd::kMessageId: {
        const CAnatomyPoint* point = static_cast<CUpdatePointTextCmd*>(cmd)->m_pPoint;
        // A null point resets the combo to the blank entry.
        if (!point) {
            m_pCombo->setCurrentIndex(0);
            m_strLastPointText.clear();
            break;
        }
        const std::string text = EntryText(point);
        // Nothing is searched when both the text and the selected point are unchanged.
        if (text != m_strLastPointText || m_pCombo->currentData().value<void*>() != point) {
            // The point's own entry: the left and right points of a pair read alike.
            int index = m_pCombo->findData(QVariant::fromValue<void*>(const_cast<CAnatomyPoint*>(point)));
            if (index < 0)
                index = m_pCombo->findText(QString::fromStdString(text), Qt::MatchStartsWith);
            if (index >= 0)
                m_pCombo->setCurrentIndex(index);
            // Remembered even when no entry matched, so the same text is not searched again for
            // the same selection.
            m_strLastPointText = text;
        }
        UpdateControls();
        break;
    }
    case CLoadImageCmd::kMessageId: {
        FillCombo();
        m_strLastPointText.clear();
        const long iid = static_cast<CLoadImageCmd*>(cmd)->m_nImageId;
        const CProtocolDatabase* database = DatabaseOf(m_pModel);
        const CTovricImage* image = database ? database->m_pImageList->GetItemFromId(iid) : nullptr;
        if (QToolButton* button = GetButton(ID_NEXT_IMAGE))
            SetButtonName(button, image ? image->m_strImageName : std::string("Image"));
        UpdateControls();
        break;
    }
    case CProtocolSelectCmd::kMessageId: {
        const CTovricProtocol* protocol = static_cast<CProtocolSelectCmd*>(cmd)->m_pProtocol;
        if (QToolButton* button = GetButton(ID_PROTOCOL_BUTTON))
            SetButtonName(button, protocol ? protocol->m_strSeqName : std::string("none selected"));
        // Rebuilt so the menu's snapshot matches the protocols as now held.
        BuildProtocolMenu();
        UpdateControls();
        break;
    }
    case CLoadProtocolListCmd::kMessageId:
        BuildProtocolMenu();
        break;
    default:
        break;
    }
}

void CImageForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CImageForm::RecalcLayout() {
    // Does nothing until all four widgets exist.
    if (!m_pImageBar || !m_pButtonBar || !m_pCombo || !m_pView)
        return;
    const int width = this->width();
    const int imageBarHeight = m_pImageBar->sizeHint().height();
    m_pImageBar->setGeometry(0, 0, kImageBarWidth, imageBarHeight);
    const int buttonBarHeight = m_pButtonBar->sizeHint().height();
    // The button bar is 100 pixels wider than it asks for.
    m_pButtonBar->setGeometry(0, imageBarHeight + 1, m_pButtonBar->sizeHint().width() + 100, buttonBarHeight);
    const int comboHeight = m_pCombo->sizeHint().height();
    // The combo is pinned to the bottom; a pane shorter than the combo puts it at the top.
    const int comboTop = std::max(0, height() - comboHeight);
    m_pCombo->setGeometry(0, comboTop, width, comboHeight);
    const int viewTop = imageBarHeight + 1 + buttonBarHeight + 3;
    // The view fills the gap, 1 pixel under the image bar, 3 under the button bar and 5 above the
    // combo. Example: a height of 600 with bars of 30 and 28 and a combo of 24 gives a view from
    // 62 with height 509.
    m_pView->setGeometry(0, viewTop, width, std::max(0, comboTop - 5 - viewTop));
}
