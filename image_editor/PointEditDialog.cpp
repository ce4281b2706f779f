#include "image_editor/PointEditDialog.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/NotifyCommands.h"
#include "anatomy/ProtocolModel.h"
#include "anatomy/RegisteredMessages.h"
#include "image_editor/ImageForm.h"
#include "platform/base/Strings.h"
#include "platform/com/Variant.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/data/Session.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/Prompter.h"
#include "store/core/OleDbErrors.h"
#include "store/core/TextWidths.h"
#include "store/protocol/ProtocolDatabase.h"
#include "store/protocol/ProtocolRows.h"
#include "store/sound/OleDbWave.h"
#include "widgets/RecordGrid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr UINT kGridPostMsg = WM_USER + 41;

// A place as the refusal of a move names it.
std::string PlaceText(const CPlaceAsRead& place) {
    if (place.xNone && place.yNone)
        return "no place";
    const auto coordinate = [](int value, bool none) { return none ? std::string("none") : std::to_string(value); };
    return coordinate(place.at.x(), place.xNone) + ", " + coordinate(place.at.y(), place.yNone);
}
const QColor kLockedColour(192, 192, 192);

// The point as a question names it: its label ("F:LU 1 [R]"; its code when it has
// none) and its description, as read last.
std::string PointName(const CAnatomyPoint& point) {
    const std::string name = "'" + (point.m_strAbbrev.empty() ? point.m_strPointCode : point.m_strAbbrev) + "'";
    const std::string description = Trim(point.m_strDescription);
    return description.empty() ? name : name + " (" + description + ")";
}

// The number a cell holds: an integer kind as it is, a text read as a decimal
// integer; 0 for anything else.
long CellNumber(const CKeysetRecordset& recordset, const char* field) {
    CComVariant value;
    if (FAILED(recordset.GetFieldValue(field, &value)))
        return 0;
    if (value.vt == VT_BSTR)
        return std::strtol(Utf8FromBstr(value.bstrVal).c_str(), nullptr, 10);
    CComVariant number;
    if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4)))
        return number.lVal;
    return 0;
}

GridColumn PointColumn(const char* field, const char* caption, bool locked) {
    GridColumn column = GridColumn::Bound(field, caption);
    column.locked = locked;
    if (locked)
        column.background = kLockedColour;
    return column;
}

}  // namespace

// --- the dialog ---------------------------------------------------------------------------------

CPointEditDialog::CPointEditDialog(long imageId, CProtocolDatabase* database, QWidget* parent)
    : CDialog(IDD, parent), m_nImageId(imageId) {
    setWindowTitle("Image Points");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new QMenuBar(this);
    QAction* close = menu->addAction("&Close");
    close->setData(IDOK);
    connect(close, &QAction::triggered, this, [this] { EndDialog(IDOK); });
    layout->setMenuBar(menu);
    m_pForm = new CPointsForm(database, this);
    SetControlId(m_pForm, IDC_POINTS_FORM);
    layout->addWidget(m_pForm);
    SetWindowHelpTopic(this, kImagePointsHelpTopic);
}

CPointEditDialog::~CPointEditDialog() = default;

void CPointEditDialog::reject() {
    // Closed by the window's frame: as "&Close", the row being typed is kept.
    EndDialog(IDOK);
}

void CPointEditDialog::done(int result) {
    if (!m_pForm->CommitPending())
        return;
    CDialog::done(result);
}

bool CPointEditDialog::OnInitDialog() {
    m_pForm->OnInitialUpdate();
    if (!m_pForm->GetModel() || !m_pForm->GetModel()->LoadImage(m_nImageId, true, true, 1)) {
        AfxMessageBox("Could not initialize image.", MB_OK | MB_ICONINFORMATION);
        EndDialog(IDCANCEL);
        return false;
    }
    // Over the whole main window.
    if (QWidget* frame = parentWidget() ? parentWidget()->window() : nullptr)
        setGeometry(frame->geometry());
    // The model's load has set the form up as a rule; once is enough (a detail
    // picture without points says so once).
    if (m_pForm->GetImageId() != m_nImageId)
        m_pForm->SetUpImage(m_nImageId);
    return true;
}

// --- the form ------------------------------------------------------------------------------------

CPointsForm::CPointsForm(CProtocolDatabase* database, QWidget* parent)
    : CMessageTarget<QWidget>(parent), m_pDatabase(database) {
    setObjectName("PointsForm");
    m_pSplitCaption = new QLabel(this);
    m_pGrid = new CRecordGrid(this);
    SetControlId(m_pGrid, IDC_POINTS_GRID);
    m_pGrid->SetColumnWidths(ColumnWidth);   // a cell takes no more than its column keeps
    m_pAnatomyView = new CAnatomyView(this);
    SetControlId(m_pAnatomyView, IDC_POINTS_VIEW);
    m_pModel = CreateProtocolModel(database, m_pAnatomyView->m_nViewNumber);
    m_pAnatomyView->SetModel(m_pModel);
    m_pViewport = m_pAnatomyView->viewport();
    m_pAnatomyView->installEventFilter(this);
    m_pViewport->installEventFilter(this);

    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 5, 0, 3);
    topLayout->addWidget(m_pSplitCaption);
    topLayout->addWidget(m_pGrid, 1);
    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setHandleWidth(5);
    m_pSplitter->addWidget(top);
    m_pSplitter->addWidget(m_pAnatomyView);
    m_pSplitter->setStretchFactor(1, 1);
    m_pSplitter->setSizes({220, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pSplitter);

    connect(m_pGrid, &CRecordGrid::RowColChange, this, [this](const QVariant& lastRow, int) { OnRowColChange(lastRow); });
    connect(m_pGrid, &CRecordGrid::BeforeInsert, this, [this](bool*) { m_bInserting = 1; });
    connect(m_pGrid, &CRecordGrid::AfterInsert, this, [this] {
        m_bInserting = 0;
        PostMessage(this, kGridPostMsg, 1);
    });
    connect(m_pGrid, &CRecordGrid::BeforeUpdate, this, [this](bool* cancel) { OnBeforeUpdate(cancel); });
    // Written or refused, the point shows what its row holds now.
    const auto refreshCurrent = [this] {
        const long pid = GetCurrentPointId();
        CAnatomyPoint* point = m_pDatabase && pid != 0 ? m_pDatabase->GetPointFromId(pid) : nullptr;
        if (point && RefreshPoint(point))
            SelectInView(point, nullptr);
    };
    connect(m_pGrid, &CRecordGrid::AfterUpdate, this, refreshCurrent);
    // A row is written only where its pictures are stored.
    m_pGrid->SetRowWriter([this](CKeysetRecordset& recordset, RecordsetFailure& failure) {
        return WritePointRow(m_pDatabase, recordset, failure, m_nImageId, &m_nRefusedPicture);
    });
    connect(m_pGrid, &CRecordGrid::Error, this, [this, refreshCurrent](int, int* response) {
        if (m_nRefusedPicture == 0) {
            refreshCurrent();
            return;
        }
        // A picture another program deleted: nothing of the row can be stored, so
        // it goes, and the window shows what is stored.
        const long iid = std::exchange(m_nRefusedPicture, 0);
        const bool adding = m_pRecordset && m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add;
        const CTovricImage* image = m_pDatabase ? m_pDatabase->m_pImageList->GetItemFromId(iid) : nullptr;
        const std::string name = iid == m_nImageId ? m_strImageName : image ? image->m_strImageName : std::string();
        *response = 0;
        m_pGrid->DiscardChanges();
        AfxMessageBox(StrFormat(kPictureDeletedBeforeWriteText, name.c_str(), adding ? "the new point" : "your change"),
                      MB_OK | MB_ICONEXCLAMATION);
        PostMessage(this, kGridPostMsg, 8);
    });
    connect(m_pGrid, &CRecordGrid::BeforeDelete, this, [this](bool* cancel) { OnBeforeDelete(cancel); });
    connect(m_pGrid, &CRecordGrid::ButtonClick, this, [this](int column) { OnButtonClick(column); });
    connect(m_pGrid, &CRecordGrid::Click, this, [this] { m_pGrid->setFocus(); });
}

CPointsForm::~CPointsForm() {
    if (m_pModel)
        m_pModel->DetachObserver(this);
    // The view lets go of its model before the model goes; its events are
    // nothing to the form while it goes.
    m_pAnatomyView->removeEventFilter(this);
    m_pViewport->removeEventFilter(this);
    const int number = m_pAnatomyView->m_nViewNumber;
    delete m_pAnatomyView;
    m_pAnatomyView = nullptr;
    if (m_pModel)
        DeleteProtocolModel(number);
}

void CPointsForm::OnModelDestroyed(MvcModel* model) {
    if (model == m_pModel)
        m_pModel = nullptr;
}

void CPointsForm::OnInitialUpdate() {
    m_pAnatomyView->OnInitialUpdate(nullptr);
    if (m_pModel && !IsObserving(m_pModel))
        m_pModel->AttachObserver(this);
    m_pAnatomyView->m_bEditing = 1;
    m_bReady = 1;
}

long CPointsForm::GetCurrentPointId() const {
    if (!m_pRecordset || !m_pRecordset->IsOpen() || m_pRecordset->IsBOF() || m_pRecordset->IsEOF())
        return 0;
    std::int32_t pid = 0;
    protocol_rows::FieldInt32(*m_pRecordset, "PID", pid);
    return pid;
}

bool CPointsForm::SetUpImage(long imageId) {
    CWaitCursor wait;
    m_bReady = 0;
    m_nImageId = imageId;
    m_pGrid->setEnabled(true);
    CProtocolDatabase* database = Database();
    // Main or detail picture, and the caption, as stored now: another program may
    // have changed the image since the list was read.
    CTovricImage* record = database ? database->m_pImageList->GetItemFromId(imageId) : nullptr;
    if (record && database->m_pImageList->ReloadImage(record) != S_OK)
        record = nullptr;
    m_bAlternate = (record ? record->m_bIsDetailImage : m_pAnatomyView->IsAlternateView()) ? 1 : 0;
    m_strImageName = record ? record->m_strImageName : std::string();

    m_pGrid->SetRecordset(nullptr);
    if (m_pRecordset)
        m_pRecordset->Close();
    m_pRecordset.reset();
    const bool loaded = m_pAnatomyView->LoadImage(imageId, 0);
    if (record)
        m_pAnatomyView->GetImage().m_bDetailImage = record->m_bIsDetailImage;
    // The picture shows the points as stored, not as the program read them when it
    // started: another program may have added or moved them since.
    m_storedPoints.Forget();
    if (database)
        m_storedPoints.Changed(database->m_dataSource);
    ReadStoredPoints();

    // The value lists, rebuilt on every set-up.
    std::vector<GridValueItem> meridians;
    std::vector<GridValueItem> modifiers;
    std::vector<GridValueItem> detailImages;
    if (database) {
        for (int i = 0; const CMeridian* meridian = database->GetMeridianFromIndex(i); ++i)
            meridians.push_back({QVariant(static_cast<qlonglong>(meridian->m_nMID)),
                                 QString::fromStdString(meridian->m_strMeridianName)});
        for (const CPointCodeModifier* modifier : *database->m_pModifierList)
            modifiers.push_back({QVariant(static_cast<qlonglong>(modifier->m_nMID)),
                                 QString::fromStdString(modifier->m_strCode)});
        for (int i = 0; const CTovricImage* image = database->GetImageFromIndex(i); ++i)
            if (image->m_bIsDetailImage)
                detailImages.push_back({QVariant(static_cast<qlonglong>(image->m_nIID)),
                                        QString::fromStdString(image->m_strImageName)});
    }
    const bool main = m_bAlternate == 0;
    std::vector<GridColumn> columns;
    columns.push_back(GridColumn::Button("Audio Load", "Load"));
    columns.push_back(GridColumn::Button("Audio Test", "Test"));
    columns.push_back(GridColumn::Button("Audio Del", "Delete"));
    columns.push_back(PointColumn("PID", "PID", true));
    columns.push_back(PointColumn("IID", "IID", true));
    GridColumn meridian = PointColumn("MID", "Meridian", !main);
    meridian.valueItems = meridians;
    columns.push_back(meridian);
    columns.push_back(PointColumn("PointCode", "PointCode", !main));
    GridColumn modifier = PointColumn("ModifierID", "Modifier", !main);
    modifier.valueItems = modifiers;
    columns.push_back(modifier);
    columns.push_back(PointColumn("SeqOrder", "SeqOrder", !main));
    GridColumn symmetry = PointColumn("Symmetry", "Symmetry", !main);
    symmetry.valueItems = {{QVariant(0LL), "None"}, {QVariant(1LL), "Right"}, {QVariant(2LL), "Left"}};
    columns.push_back(symmetry);
    GridColumn side = PointColumn("SIID", "Side View", !main);
    side.valueItems = detailImages;
    columns.push_back(side);
    columns.push_back(PointColumn("Description", "Description", !main));
    columns.push_back(PointColumn("Notes", "Notes", !main));
    columns.push_back(PointColumn("X", "X", !main));
    columns.push_back(PointColumn("Y", "Y", !main));
    columns.push_back(PointColumn("X2", "X2", main));
    columns.push_back(PointColumn("Y2", "Y2", main));
    columns.push_back(PointColumn("UncompressedSize", "Audio Size", true));
    columns.push_back(GridColumn::Hidden("AudioBlob"));

    const std::string caption = "Points for image: " + (record ? record->m_strImageName : std::string());
    if (database) {
        CSession session;
        auto recordset = std::make_shared<CKeysetRecordset>();
        HRESULT hr = session.Open(database->m_dataSource);
        if (SUCCEEDED(hr))
            hr = recordset->Open(session,
                                 main ? "SELECT * FROM tblPoints WHERE IID = ?;" : "SELECT * FROM tblPoints WHERE SIID = ?;",
                                 {CDBValue::Integer(static_cast<std::int32_t>(imageId))});
        if (FAILED(hr)) {
            DisplayOLEDBErrorRecords(hr);
            m_pGrid->SetCaption(caption);
            m_bReady = 1;
            return true;
        }
        m_pRecordset = recordset;
    }
    m_pSplitCaption->setText(main ? QString() : QString(kAlternateCaption));
    m_pSplitCaption->setVisible(!main);
    m_pGrid->SetAllowAddNew(main);
    m_pGrid->SetAllowDelete(main);
    m_pGrid->SetRecordset(m_pRecordset, columns);
    m_pGrid->SetCaption(caption);

    const long rows = m_pRecordset ? m_pRecordset->GetRecordCount() : 0;
    if (!main && rows == 0) {
        m_bReady = 1;
        AfxMessageBox("There are no points associated with this alternate view. Points for this view must be added "
                      "in the main view first.",
                      MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (loaded) {
        if (rows > 0) {
            m_pGrid->MoveFirst();
            if (const long pid = GetCurrentPointId(); pid != 0) {
                m_lPendingSelection = pid;
                PostMessage(this, kGridPostMsg, 4);
            }
        }
    } else {
        m_pGrid->setEnabled(false);
        m_pGrid->SetCaption("Image did not load, point grid disabled.");
    }
    m_bReady = 1;
    return true;
}

bool CPointsForm::UpdatePoint() {
    CProtocolDatabase* database = Database();
    const long pid = GetCurrentPointId();
    CAnatomyPoint* point = database && pid != 0 ? database->GetPointFromId(pid) : nullptr;
    if (!point || !m_pRecordset)
        return false;
    const CKeysetRecordset& row = *m_pRecordset;
    const bool alternate = m_bAlternate != 0;
    const long checkX = CellNumber(row, alternate ? "X2" : "X");
    const long checkY = CellNumber(row, alternate ? "Y2" : "Y");
    const bool bitmap = m_pAnatomyView->HasBitmap();
    const long width = bitmap ? m_pAnatomyView->GetImage().GetWidth() : 0;
    const long height = bitmap ? m_pAnatomyView->GetImage().GetHeight() : 0;
    const char* refusal = checkX < 1        ? kXTooSmallText
                          : checkY < 1      ? kYTooSmallText
                          : checkX > width  ? kXTooLargeText
                          : checkY > height ? kYTooLargeText
                                            : nullptr;
    if (refusal) {
        AfxMessageBox(refusal, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The point takes the row once it is written (or refused): what the picture
    // and its tool tip show is then what is stored, never a change the database
    // did not take.
    return true;
}

bool CPointsForm::RefreshPoint(CAnatomyPoint* point) {
    CProtocolDatabase* database = Database();
    if (!database || !point)
        return true;
    const HRESULT hr = database->m_pPointList->ReloadPoint(database, point);
    if (hr == S_FALSE) {
        // Gone from the file: it leaves the picture and the lists once the caller,
        // which may hold it, is done with it.
        m_shownPositions.erase(point->m_nPID);
        m_pendingRemovals.push_back(point->m_nPID);
        PostMessage(this, kGridPostMsg, 5);
        return false;
    }
    if (SUCCEEDED(hr))
        if (const auto shown = m_shownPositions.find(point->m_nPID); shown != m_shownPositions.end())
            shown->second = point->GetPlaceAsRead(m_pAnatomyView->GetImage().m_bDetailImage);
    m_pAnatomyView->viewport()->update();
    return true;
}

void CPointsForm::SelectInView(CAnatomyPoint* point, MvcDefObserver* sender) {
    if (m_pModel && point)
        m_pModel->SelectPoint(sender, point, true, false, true, m_pAnatomyView->IsAlternateView());
}

void CPointsForm::OnRowColChange(const QVariant& lastRow) {
    m_lPendingSelection = 0;
    if (!m_pRecordset || m_pRecordset->GetRecordCount() == 0 || m_pRecordset->IsBOF() ||
        m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add)
        return;
    const long pid = GetCurrentPointId();
    if (pid != 0 && (!lastRow.isValid() || lastRow.toLongLong() != m_pRecordset->GetKey())) {
        m_lPendingSelection = pid;
        PostMessage(this, kGridPostMsg, 4);
    }
}

void CPointsForm::OnBeforeUpdate(bool* cancel) {
    if (!m_pRecordset)
        return;
    if (m_bAlternate == 0)
        m_pRecordset->SetFieldValue("IID", CComVariant(static_cast<std::int32_t>(m_nImageId)));
    *cancel = false;
    if (m_pRecordset->GetEditMode() == CKeysetRecordset::EditMode::Add) {
        for (const char* field : {"X", "Y", "X2", "Y2"})
            m_pRecordset->SetFieldValue(field, CComVariant(static_cast<std::int16_t>(10)));
        return;
    }
    if (!UpdatePoint()) {
        *cancel = true;
        m_pGrid->DiscardChanges();
    }
}

void CPointsForm::OnBeforeDelete(bool* cancel) {
    // The grid would delete the row alone: the point's steps go with it, in one
    // transaction, so the form deletes both itself.
    *cancel = true;
    CProtocolDatabase* database = Database();
    const long pid = GetCurrentPointId();
    CAnatomyPoint* point = database && pid != 0 ? database->GetPointFromId(pid) : nullptr;
    if (!point)
        return;
    // The question names the point as stored; one another program deleted since
    // it was shown leaves the window instead.
    if (!RefreshPoint(point)) {
        AfxMessageBox(kPointDeletedBeforeText, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_deletionShown = {point->m_strPointCode, point->m_nIID};
    // The question names the point and the protocol steps that go with it; the
    // delete takes those or nothing.
    PointDeletion deletion;
    if (const HRESULT hr = FindPointDeletion(database, pid, deletion); FAILED(hr)) {
        DisplayOLEDBErrorRecords(hr);
        return;
    }
    m_deletionAsked = std::move(deletion.rows);
    m_strDeletionName = PointShownName(*point);
    if (AfxMessageBox(PointDeleteQuestion(*point, deletion), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_lPendingDeletion = pid;
    PostMessage(this, kGridPostMsg, 2);
}

void CPointsForm::OnPostEvent(int number) {
    CProtocolDatabase* database = Database();
    if (!database || !m_pRecordset)
        return;
    switch (number) {
    case 1: {
        CKeysetRecordset copy;
        if (FAILED(m_pRecordset->Clone(copy)) || FAILED(copy.MoveLast()))
            break;
        if (CAnatomyPoint* point = database->m_pPointList->LoadNewPointFromRecordset(database, &copy)) {
            m_pAnatomyView->GetImage().AddPoint(point->m_nPID);
            // Shown on the picture; the grid stays where the user went on (a fresh
            // new line after Down, Return or Tab), so what is typed next is a new
            // point rather than a rename of this one.
            SelectInView(point, this);
        }
        break;
    }
    case 2: {
        m_pAnatomyView->GetImage().AnimatePoint(nullptr, static_cast<CAnatomyPoint*>(nullptr));
        const long pid = m_lPendingDeletion;
        m_lPendingDeletion = 0;
        if (pid == 0)
            break;
        // Only the point the question named: another program's change of it while
        // the question was open keeps it, told in words.
        bool changed = false;
        const HRESULT hr = DeleteShownPointRows(database, pid, m_deletionShown, &m_deletionAsked, &changed);
        if (hr == S_OK)
            RemovePointFromModels(this, pid);
        m_pGrid->Requery();
        if (changed) {
            AfxMessageBox("Another program changed the protocol steps on the point " + m_strDeletionName +
                              " since you were asked, so nothing was deleted.",
                          MB_OK | MB_ICONEXCLAMATION);
        } else if (hr == S_FALSE) {
            if (CAnatomyPoint* point = database->GetPointFromId(pid); point && RefreshPoint(point))
                AfxMessageBox(kPointChangedBeforeDeleteText, MB_OK | MB_ICONEXCLAMATION);
            else
                AfxMessageBox(kPointDeletedBeforeText, MB_OK | MB_ICONEXCLAMATION);
        }
        break;
    }
    case 5: {
        const std::vector<long> pids = std::move(m_pendingRemovals);
        m_pendingRemovals.clear();
        for (const long pid : pids) {
            if (!database->GetPointFromId(pid))
                continue;
            if (m_pModel && m_pModel->GetDraggedPoint() && m_pModel->GetDraggedPoint()->m_nPID == pid)
                m_pModel->EndPointDrag(this, m_pAnatomyView->GetImage().m_bDetailImage);
            m_pAnatomyView->GetImage().AnimatePoint(nullptr, static_cast<CAnatomyPoint*>(nullptr));
            RemovePointFromModels(this, pid);
        }
        if (!pids.empty())
            m_pGrid->Requery();
        break;
    }
    case 7:
        ReadStoredPoints();
        break;
    case 9:
        // The picture a point was moved on is gone: the point is held no longer
        // (no arrow steps it on), and the window shows what is stored.
        if (m_pModel && m_pModel->GetDraggedPoint())
            m_pModel->EndPointDrag(this, m_pAnatomyView->GetImage().m_bDetailImage);
        [[fallthrough]];
    case 8:
        m_pGrid->Requery();
        ReadStoredPoints();
        break;
    case 6:
        if (!m_strPendingRefusal.empty()) {
            const std::string text = std::move(m_strPendingRefusal);
            m_strPendingRefusal.clear();
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
        break;
    case 4:
        if (m_lPendingSelection != 0)
            if (CAnatomyPoint* point = database->GetPointFromId(m_lPendingSelection))
                SelectInView(point, this);
        break;
    default: break;
    }
}

void CPointsForm::OnButtonClick(int column) {
    switch (column) {
    case 0: OnLoadSound(); break;
    case 1: OnTestSound(); break;
    case 2: OnDeleteSound(); break;
    default: break;
    }
}

long CPointsForm::ChosenPointId() const {
    const long pid = Database() ? GetCurrentPointId() : 0;
    if (pid == 0)
        AfxMessageBox(kNoPointChosenText, MB_OK | MB_ICONINFORMATION);
    return pid;
}

void CPointsForm::OnLoadSound() {
    const long pid = ChosenPointId();
    if (pid == 0)
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    request.filter = "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*||";
    request.title = "Select wave file...";
    request.parent = this;
    const FileDialogResult result = GetPrompter().ShowFileDialog(request);
    if (result.ok && !result.Path().empty() &&
        COleDbWave::Instance()->SaveToOleDB(Database()->m_dataSource, pid, result.Path()) == DB_E_NOTFOUND)
        TellPointGone(pid, kPointSoundNotStoredText);
}

void CPointsForm::TellPointGone(long pid, const char* text) {
    // The point leaves the window (posted), which then shows what is stored.
    if (CAnatomyPoint* point = Database() ? Database()->GetPointFromId(pid) : nullptr)
        RefreshPoint(point);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CPointsForm::OnTestSound() {
    if (const long pid = ChosenPointId(); pid != 0)
        COleDbWave::Instance()->PlaySound(Database()->m_dataSource, pid, true);
}

void CPointsForm::OnDeleteSound() {
    const long pid = ChosenPointId();
    if (pid == 0)
        return;
    // The question names the point as stored; one another program deleted since
    // it was shown leaves the window instead. The write itself refuses a point
    // deleted while the question is open.
    CAnatomyPoint* point = Database()->GetPointFromId(pid);
    if (!point || !RefreshPoint(point)) {
        AfxMessageBox(kPointDeletedBeforeText, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (AfxMessageBox("Delete the sound sample for point " + PointName(*point) + "?", MB_YESNO) != IDYES)
        return;
    if (COleDbWave::Instance()->DeleteSound(Database()->m_dataSource, pid) == DB_E_NOTFOUND) {
        TellPointGone(pid, kPointDeletedBeforeText);
        return;
    }
    m_pGrid->Requery();
}

int CPointsForm::RowOfPoint(long pid) const {
    if (!m_pRecordset)
        return -1;
    // tblPoints' key is the PID.
    for (long row = 0; row < m_pRecordset->GetRecordCount(); ++row)
        if (m_pRecordset->GetKeyAt(row) == pid)
            return static_cast<int>(row);
    return -1;
}

bool CPointsForm::Dragging() const { return m_pModel && m_pModel->GetDraggedPoint(); }

void CPointsForm::ReadStoredPointsIfChanged() {
    if (!Dragging() && Database() && m_storedPoints.Changed(Database()->m_dataSource))
        ReadStoredPoints();
}

void CPointsForm::ReadStoredPoints() {
    CProtocolDatabase* database = Database();
    if (!database || Dragging())
        return;
    CAnatomyDib2& image = m_pAnatomyView->GetImage();
    std::vector<long> stored;
    if (FAILED(database->m_pPointList->ReloadImagePoints(database, m_nImageId, image.m_bDetailImage, stored)))
        return;
    // Points no longer stored on this picture: gone from the file, or placed elsewhere.
    std::vector<CAnatomyPoint*> shown(image.GetPointList().begin(), image.GetPointList().end());
    for (CAnatomyPoint* point : shown)
        if (std::find(stored.begin(), stored.end(), point->m_nPID) == stored.end() && RefreshPoint(point))
            image.DeletePoint(point->m_nPID);
    for (const long pid : stored)
        if (!image.ContainsPoint(pid))
            image.AddPoint(pid);
    m_pAnatomyView->viewport()->update();
}

void CPointsForm::NoteShownPositions() {
    m_shownPositions.clear();
    CAnatomyDib2& image = m_pAnatomyView->GetImage();
    for (const CAnatomyPoint* point : image.GetPointList())
        m_shownPositions[point->m_nPID] = point->GetPlaceAsRead(image.m_bDetailImage);
}

void CPointsForm::StorePointPosition(CAnatomyPoint* point) {
    CProtocolDatabase* database = Database();
    if (!database)
        return;
    const long pid = point->m_nPID;
    if (const int row = RowOfPoint(pid); row >= 0 && m_pGrid->Row() != row)
        m_pGrid->SetRow(row);
    // Only the coordinates of the picture the point moves on: the other picture's
    // place is another window's or program's to set.
    const bool second = m_pAnatomyView->GetImage().m_bDetailImage;
    const CPlaceAsRead placed = point->GetPlaceAsRead(second);
    const auto shown = m_shownPositions.find(pid);
    if (shown != m_shownPositions.end() && shown->second == placed)
        return;   // drawn again where it is stored (the drag's end)
    HRESULT hr = S_FALSE;
    if (shown != m_shownPositions.end()) {
        hr = point->MoveOleDbPosition(database, m_nImageId, shown->second, placed.at, second);
        if (FAILED(hr) && hr != DB_E_NOTFOUND)
            DisplayOLEDBErrorRecords(hr);
    }
    // The refusal is told once the mouse or key that moved the point is done
    // with: a message box inside the drop, while the picture holds the mouse,
    // would leave the keyboard nowhere after it closes.
    if (hr == DB_E_NOTFOUND) {
        // The picture is gone, and its points with it or off it: the window shows
        // what is stored on it, which is nothing.
        RefreshPoint(point);
        m_strPendingRefusal = StrFormat(kPictureDeletedBehindText, m_strImageName.c_str());
        PostMessage(this, kGridPostMsg, 6);
        PostMessage(this, kGridPostMsg, 9);
        return;
    }
    if (!RefreshPoint(point)) {
        m_strPendingRefusal = kPointDeletedBehindText;
        PostMessage(this, kGridPostMsg, 6);
        return;
    }
    if (hr == S_FALSE) {
        const std::string fields = second ? "X2, Y2" : "X, Y";
        m_strPendingRefusal = StrFormat("%s\n\n%s\nStored now: %s\nYou moved it to: %d, %d", kPointMovedBehindText,
                                        fields.c_str(), PlaceText(point->GetPlaceAsRead(second)).c_str(),
                                        placed.at.x(), placed.at.y());
        PostMessage(this, kGridPostMsg, 6);
    }
    m_pGrid->Requery();
}

void CPointsForm::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (!cmd)
        return;
    switch (cmd->GetMessageId()) {
    case CPointSelectCmd::kMessageId: {
        const CAnatomyPoint* point = static_cast<CPointSelectCmd*>(cmd)->m_pPoint;
        if (!point || !m_bReady || !m_pRecordset || !m_pRecordset->IsOpen() || GetCurrentPointId() == point->m_nPID)
            break;
        if (const int row = RowOfPoint(point->m_nPID); row >= 0)
            m_pGrid->SetRow(row);
        break;
    }
    case CLoadImageCmd::kMessageId:
        SetUpImage(static_cast<CLoadImageCmd*>(cmd)->m_nImageId);
        break;
    case CEditorPointDrawCmd::kMessageId:
        if (CAnatomyPoint* point = static_cast<CEditorPointDrawCmd*>(cmd)->m_pPoint; point && point->m_nPID != 0)
            StorePointPosition(point);
        break;
    default: break;
    }
}

LRESULT CPointsForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    if (message == kGridPostMsg)
        OnPostEvent(static_cast<int>(wParam));
    else if (message == TovricPointEditMsg && m_pGrid->GetRecordset())
        m_pGrid->Requery();
    return 0;
}

void CPointsForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        QKeyEvent copy(event->type(), event->key(), event->modifiers());
        QCoreApplication::sendEvent(m_pAnatomyView, &copy);
        return;
    }
    default: QWidget::keyPressEvent(event);
    }
}

bool CPointsForm::CommitPending() {
    return !m_pGrid->GetRecordset() || m_pGrid->StorePendingRow();
}

bool CPointsForm::eventFilter(QObject* watched, QEvent* event) {
    // A click on the picture ends the row being typed: a new point is stored and
    // appears on the picture, ready to be dragged to its place.
    // The places it shows then are what a drag that begins there is guarded by.
    if (watched == m_pViewport && event->type() == QEvent::MouseButtonPress) {
        CommitPending();
        ReadStoredPointsIfChanged();
        NoteShownPositions();
    }
    // What the mouse points at, and what is drawn, is what is stored: another
    // program's points since the last look are read first (after the paint: a
    // paint reads no database).
    if (watched == m_pViewport && event->type() == QEvent::MouseMove &&
        static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton)
        ReadStoredPointsIfChanged();
    if (watched == m_pViewport && event->type() == QEvent::Paint && !Dragging() && Database() &&
        m_storedPoints.Changed(Database()->m_dataSource))
        PostMessage(this, kGridPostMsg, 7);
    // Delete while the picture has the focus deletes the current row, as in the grid.
    if (watched == m_pAnatomyView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (m_pGrid->Row() < 0)
            AfxMessageBox(kNoPointChosenText, MB_OK | MB_ICONINFORMATION);
        else
            m_pGrid->DeleteRow();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
