/*
 * Gives the image list's dialogs their widgets and behaviour. CNewImageDlg copies a typed code and
 * name into its members on OK. CImagePropertiesDialog sets its fields beside an anatomy view that
 * has a model of its own, and moves texts between members and fields with ShowFields and
 * UpdateData. Load Bitmap reads a chosen file into a CAnatomyDib2, writes it into the image's
 * recordset row through CRecordsetRowWriter, and then reloads the model and the view. Save Bitmap
 * serializes the shown picture into an output file. CImageOpenDlg wraps a file dialog request
 * whose customize hook adds a CThumbnailFrame that previews the current file.
 */
#include "image_editor/ImageDialogs.h"

#include "anatomy/AnatomyView.h"
#include "anatomy/ProtocolModel.h"
#include "image_editor/Thumbnail.h"
#include "platform/base/Archive.h"
#include "platform/base/BoundedFile.h"
#include "platform/base/OutputFile.h"
#include "platform/base/Result.h"
#include "platform/base/Strings.h"
#include "platform/data/KeysetRecordset.h"
#include "platform/ui/ControlId.h"
#include "platform/ui/Feedback.h"
#include "platform/ui/HtmlHelp.h"
#include "platform/ui/TextEdit.h"
#include "store/anatomy/AnatomyDib2.h"
#include "store/core/TextWidths.h"
#include "store/protocol/ProtocolDatabase.h"
#include "widgets/TextLimit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int kBorder = 5;
// Outer size of the fixed preview frame; the preview is scaled to the frame's contents rect less
// one pixel on each side.
constexpr int kThumbnailWidth = 200;
constexpr int kThumbnailHeight = 250;

// The recordset's current row as the picture's store writes it.
class CRecordsetRowWriter : public IRecordsetFieldWriter {
public:
    // Holds a reference only, so the recordset must outlive the writer; OnLoadBitmap keeps one on
    // the stack for a single SaveAdoChunk call.
    explicit CRecordsetRowWriter(CKeysetRecordset& recordset) : m_recordset(recordset) {}
    HRESULT AppendChunk(const std::string& field, const std::vector<std::uint8_t>& bytes) override {
        return m_recordset.AppendChunk(field, bytes);
    }
    HRESULT SetFieldValue(const std::string& field, const VARIANT& value) override {
        return m_recordset.SetFieldValue(field, value);
    }
    HRESULT Update() override { return m_recordset.Update(); }
    HRESULT CancelUpdate() override { return m_recordset.CancelUpdate(); }

private:
    CKeysetRecordset& m_recordset;
};

// A field that stops at its column's width.
QLineEdit* MakeEdit(QWidget* parent, int id, std::size_t width, const char* what) {
    auto* edit = new QLineEdit(parent);
    // The id is the number that SetDlgItemText and GetDlgItemText are given, so both dialogs reach
    // their code and name fields as 2020 and 2017.
    SetControlId(edit, id);
    LimitTextBox(edit, width, what);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    // Qt makes push buttons in a dialog auto-default; with that off, the button never becomes the
    // default, so Enter is not routed to it.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// --- New Image -------------------------------------------------------------------------------

CNewImageDlg::CNewImageDlg(QWidget* parent) : CDialog(IDD, parent) {
    setWindowTitle("New Image");
    auto* layout = new QVBoxLayout(this);
    auto* codeText = new QLabel(
        "Image code: (This is just an abbreviation for the image name. Will be used in labeling points.)", this);
    codeText->setWordWrap(true);
    layout->addWidget(codeText);
    layout->addWidget(MakeEdit(this, IDC_IMAGE_CODE, widths::tblImages::ImageCode, "The image code"));
    layout->addWidget(new QLabel("Image name:", this));
    layout->addWidget(MakeEdit(this, IDC_IMAGE_NAME, widths::tblImages::ImageName, "The image name"));
    layout->addWidget(CreateOkCancelButtons());
    SetWindowHelpTopic(this, kNewImageHelpTopic);
}

bool CNewImageDlg::OnInitDialog() {
    // Members the caller set before DoModal become the fields' starting text.
    SetDlgItemText(IDC_IMAGE_CODE, m_strImageCode);
    SetDlgItemText(IDC_IMAGE_NAME, m_strImageName);
    if (QWidget* name = GetDlgItem(IDC_IMAGE_NAME))
        name->setFocus();
    // The focus stays where it was put.
    return false;
}

void CNewImageDlg::OnOK() {
    // The members are written only here, so they hold the typed text only after OK.
    m_strImageCode = GetDlgItemText(IDC_IMAGE_CODE);
    m_strImageName = GetDlgItemText(IDC_IMAGE_NAME);
    CDialog::OnOK();
}

// --- Image Properties ---------------------------------------------------------------------------

CImagePropertiesDialog::CImagePropertiesDialog(std::shared_ptr<CKeysetRecordset> recordset, long imageId,
                                               CProtocolDatabase* database, QWidget* parent)
    : CDialog(IDD, parent), m_nImageId(imageId), m_pRecordset(std::move(recordset)), m_pDatabase(database) {
    setWindowTitle("Image Properties");
    resize(800, 600);
    m_pAnatomyView = new CAnatomyView(this);
    SetControlId(m_pAnatomyView, IDC_ANATOMY_VIEW);
    // A further view: a model of its own under the view's number.
    m_pModel = CreateProtocolModel(database, m_pAnatomyView->m_nViewNumber);
    m_pAnatomyView->SetModel(m_pModel);

    auto* fields = new QVBoxLayout;
    fields->addWidget(new QLabel("Image name:", this));
    fields->addWidget(MakeEdit(this, IDC_IMAGE_NAME, widths::tblImages::ImageName, "The image name"));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(new QLabel("Image code:", this));
    codeRow->addWidget(MakeEdit(this, IDC_IMAGE_CODE, widths::tblImages::ImageCode, "The image code"));
    fields->addLayout(codeRow);
    fields->addWidget(new QLabel("Notes:", this));
    auto* notes = new CPlainTextEdit(this);
    SetControlId(notes, IDC_NOTES);
    LimitTextBox(notes, widths::tblImages::Notes, "The image notes");
    fields->addWidget(notes, 1);
    auto* alternate = new QCheckBox("Alternate view", this);
    SetControlId(alternate, IDC_ALTERNATE_VIEW);
    fields->addWidget(alternate);
    QPushButton* load = MakeButton(this, IDC_LOAD_BITMAP, "Load Bitmap From File...");
    // Disabled until there is a picture to save: OnInitDialog enables it when the image has a
    // record, and OnLoadBitmap enables it after a load.
    m_pSaveButton = MakeButton(this, IDC_SAVE_BITMAP, "Save Bitmap To File...");
    m_pSaveButton->setEnabled(false);
    fields->addWidget(load);
    fields->addWidget(m_pSaveButton);

    auto* right = new QVBoxLayout;
    right->addWidget(m_pAnatomyView, 1);
    QPushButton* close = MakeButton(this, IDOK, "Close");
    right->addWidget(close, 0, Qt::AlignRight);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    layout->addLayout(fields);
    layout->addLayout(right, 1);

    connect(load, &QPushButton::clicked, this, [this] { OnLoadBitmap(); });
    connect(m_pSaveButton, &QPushButton::clicked, this, [this] { OnSaveBitmap(); });
    // Close goes through OnOK, so the typed texts reach the members before the dialog ends.
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
    SetWindowHelpTopic(this, kImagePropertiesHelpTopic);
}

CImagePropertiesDialog::~CImagePropertiesDialog() {
    // The view lets go of its model before the model goes.
    const int number = m_pAnatomyView->m_nViewNumber;
    delete m_pAnatomyView;
    m_pAnatomyView = nullptr;
    if (m_pModel)
        DeleteProtocolModel(number);
}

void CImagePropertiesDialog::ShowFields() {
    SetDlgItemText(IDC_IMAGE_CODE, m_strImageCode);
    SetDlgItemText(IDC_IMAGE_NAME, m_strImageName);
    SetDlgItemText(IDC_NOTES, m_strNotes);
    // m_bAlternateView is an int; any nonzero value checks the box, and UpdateData writes it back
    // as 1 or 0.
    CheckDlgButton(IDC_ALTERNATE_VIEW, m_bAlternateView != 0);
}

void CImagePropertiesDialog::UpdateData() {
    m_strImageCode = GetDlgItemText(IDC_IMAGE_CODE);
    m_strImageName = GetDlgItemText(IDC_IMAGE_NAME);
    m_strNotes = GetDlgItemText(IDC_NOTES);
    m_bAlternateView = IsDlgButtonChecked(IDC_ALTERNATE_VIEW) ? 1 : 0;
}

bool CImagePropertiesDialog::OnInitDialog() {
    // The view is set up before any LoadImage into its model.
    m_pAnatomyView->OnInitialUpdate(nullptr);
    // With no id (0) or no model, the fields show the members just as the caller left them.
    if (m_nImageId != 0 && m_pModel) {
        m_pModel->LoadImage(m_nImageId, false, true, 0);
        if (const CTovricImage* image = m_pDatabase ? m_pDatabase->m_pImageList->GetItemFromId(m_nImageId) : nullptr) {
            m_pSaveButton->setEnabled(true);
            // Taken before the next lines overwrite m_strImageName, so an empty stored name falls
            // back to the name the caller passed; the deleted-row message uses it.
            m_strStoredName = image->m_strImageName.empty() ? m_strImageName : image->m_strImageName;
            // The stored record outranks whatever texts the caller put in the members.
            m_strImageCode = image->m_strImageCode;
            m_strImageName = image->m_strImageName;
            m_strNotes = image->m_strNotes;
            m_bAlternateView = image->m_bIsDetailImage ? 1 : 0;
        }
    }
    ShowFields();
    return true;
}

void CImagePropertiesDialog::OnOK() {
    UpdateData();
    CDialog::OnOK();
}

bool CImagePropertiesDialog::ReadBitmapFile(CAnatomyDib2& picture, bool& otherKind) {
    otherKind = false;
    // A file from outside: only a regular file is read, its open never waits (a
    // FIFO nobody writes would hang the program in it), and no more than a bitmap
    // may hold is taken.
    std::string bytes;
    // A file over the size limit is no open failure: it skips the read below and goes to
    // RefuseBitmapFile, which says what kind of file it is.
    const long err = ReadRegularFile(m_strBitmapPath, bytes, kMaxDibFileSize);
    if (err != ERROR_SUCCESS && err != ERROR_FILE_TOO_LARGE) {
        AfxMessageBox("Unable to open file.", MB_OK | MB_ICONERROR);
        return false;
    }
    // fromRawData copies nothing, so `bytes` must outlive `contents`; both stay local to this
    // call.
    const QByteArray contents = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // An empty file counts as unreadable.
    bool read = err == ERROR_SUCCESS && !bytes.empty();
    if (read) {
        // The BMP file the pictures' archive form holds, read without the reader's
        // own message: the dialog says what failed.
        QBuffer buffer;
        buffer.setData(contents);
        buffer.open(QIODevice::ReadOnly);
        // Sides the 16-bit columns cannot hold count as unreadable: nothing of such
        // a picture is stored.
        read = picture.ReadSilently(&buffer) && picture.GetWidth() >= 1 &&
               picture.GetWidth() <= kMaxStoredPictureSide && picture.GetHeight() >= 1 &&
               picture.GetHeight() <= kMaxStoredPictureSide;
    }
    if (!read)
        RefuseBitmapFile(contents, otherKind);
    return read;
}

namespace {

// What to tell of a BMP file that is sound but of a kind no picture is stored as;
// empty for one that is damaged (or no BMP file at all).
std::string BitmapKindRefusal(const std::uint8_t* data, std::size_t size) {
    // file.info is consulted below for every error except FileType and Truncated, which both mean
    // "Unable to read file.".
    DibFileLayout file;
    const DibError error = CheckBitmapFile(data, size, file);
    const BITMAPINFOHEADER& h = file.info;
    if (error == DibError::FileType || error == DibError::Truncated)
        return {};
    // OS/2 bitmaps have a 12-byte header, or 16 to 64 bytes of their second kind.
    if (error == DibError::HeaderSize)
        return h.biSize == 12 || (h.biSize >= 16 && h.biSize <= 64) ? kOs2BitmapText : std::string();
    // Such pictures say nothing of their bits per pixel.
    if (h.biCompression == BI_JPEG || h.biCompression == BI_PNG)
        return StrFormat(kBmpHoldsOtherKindText, h.biCompression == BI_JPEG ? "JPEG" : "PNG");
    if (error == DibError::BitCount && h.biBitCount > 0 && h.biBitCount <= 64)
        return StrFormat(kBmpBitCountText, static_cast<unsigned>(h.biBitCount));
    if (error == DibError::Compression)
        return StrFormat(kBmpCompressionText, static_cast<unsigned>(h.biCompression));
    // Negative heights are top-down rows; the magnitude is widened to 64 bits so that negating the
    // most negative 32-bit value cannot overflow, so -480 is reported as 480.
    const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    // Too large either by the checker's own verdict, or because a file it accepts has a stored
    // side over the columns' limit.
    const bool tooLarge = error == DibError::TooLarge ||
                          (error == DibError::None && (file.stored.header.biWidth > kMaxStoredPictureSide ||
                                                       file.stored.header.biHeight > kMaxStoredPictureSide));
    if (tooLarge)
        return StrFormat(kBmpTooLargeText, h.biWidth, static_cast<int>(height), static_cast<long long>(kMaxDibPixels));
    return {};
}

}  // namespace

void CImagePropertiesDialog::RefuseBitmapFile(const QByteArray& bytes, bool& otherKind) {
    // A picture the preview shows but no row stores: the user is told what is
    // stored, and nothing blames the database.
    const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    // None means no reader takes the file, and Dib means it is a BMP; any other reader is a
    // picture the preview shows that is not BMP.
    const ThumbnailReader reader = ThumbnailReaderFor(m_strBitmapPath, file, size);
    otherKind = reader != ThumbnailReader::None && reader != ThumbnailReader::Dib;
    if (otherKind) {
        AfxMessageBox(kOnlyBmpText, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A BMP file of a kind that is not stored is no failure either: it says what
    // it is and what to do.
    if (const std::string refusal = BitmapKindRefusal(file, size); !refusal.empty()) {
        // Set for every informational refusal, so the caller adds no beep and no failure message
        // after it.
        otherKind = true;
        AfxMessageBox(refusal, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Only here does otherKind stay false, and OnLoadBitmap then only beeps, since this message
    // already gave the reason.
    AfxMessageBox(kUnableToReadText, MB_OK | MB_ICONERROR);
}

void CImagePropertiesDialog::LoadFailed(bool said) {
    MessageBeep(MB_ICONERROR);
    // A reason already shown is the whole story: nothing was being saved.
    if (!said)
        AfxMessageBox(kErrorSavingText, MB_OK | MB_ICONERROR);
}

void CImagePropertiesDialog::OnLoadBitmap() {
    // Read first, so the name check and the picture's texts use what is typed now.
    UpdateData();
    if (m_strImageName.empty()) {
        AfxMessageBox("Image name can't be empty.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CImageOpenDlg open(true, "", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kBitmapFilter, this);
    open.m_ofn.title = "Select bitmap file...";
    if (open.DoModal() != IDOK)
        return;
    m_strBitmapPath = open.GetPathName();
    if (m_strBitmapPath.empty())
        return;

    CAnatomyDib2 picture;
    bool otherKind = false;
    if (!ReadBitmapFile(picture, otherKind)) {
        // A refusal that said what the file is ends quietly; an unreadable file gets the beep.
        if (!otherKind)
            LoadFailed(true);
        return;
    }
    // Kept so the image record can take the sides after a successful write.
    m_nBitmapWidth = picture.GetWidth();
    m_nBitmapHeight = picture.GetHeight();
    CAnatomyDib2& shown = m_pAnatomyView->GetImage();
    // The picture being stored and the shown picture both take the typed texts.
    shown.m_strImageName = picture.m_strImageName = m_strImageName;
    shown.m_strImageCode = picture.m_strImageCode = m_strImageCode;
    shown.m_strImageNotes = picture.m_strImageNotes = m_strNotes;

    int stored = 0;
    // With no open recordset, `stored` stays 0, which ends in "Error saving image data to
    // database.".
    if (m_pRecordset && m_pRecordset->IsOpen()) {
        // The picture goes into the image's own row, wherever the grid stands.
        if (m_pRecordset->GetKey() != m_nImageId) {
            // A pending edit on another row is dropped before the move, so it is not carried along
            // or written with the picture.
            if (m_pRecordset->GetEditMode() != CKeysetRecordset::EditMode::None)
                m_pRecordset->CancelUpdate();
            m_pRecordset->SetBookmark(m_nImageId);
        }
        // Checked again because the move may not land on the image's row; `stored` then stays 0.
        if (m_pRecordset->GetKey() == m_nImageId) {
            CRecordsetRowWriter row(*m_pRecordset);
            stored = picture.SaveAdoChunk(&row);
        }
    }
    if (stored == DB_E_DELETEDROW) {
        // Nothing was written: the window that opened the dialog shows what is
        // stored once it closes.
        m_bPictureGone = true;
        AfxMessageBox(StrFormat(kPictureDeletedLoadText, m_strStoredName.c_str()), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // SaveAdoChunk returns 1 for a written row; only then does the record take the new sides and
    // the block size.
    if (stored == 1) {
        if (CTovricImage* image = m_pDatabase ? m_pDatabase->m_pImageList->GetItemFromId(m_nImageId) : nullptr) {
            image->m_nWidth = m_nBitmapWidth;
            image->m_nHeight = m_nBitmapHeight;
            image->m_nUncompressedSize = static_cast<std::int32_t>(picture.GetPictureBlock().size());
        }
    }
    // The model and the view reload the stored image whatever the write's outcome, so they show
    // what the row holds.
    if (m_pModel)
        m_pModel->LoadImage(m_nImageId, false, true, 0);
    m_pAnatomyView->LoadImage(m_nImageId, 0);
    m_pSaveButton->setEnabled(true);
    // SaveAdoChunk has said why, unless a field was refused (0) or the sides were
    // (which the read has ruled out).
    if (stored != 1)
        LoadFailed(stored != 0 && stored != E_INVALIDARG);
}

void CImagePropertiesDialog::OnSaveBitmap() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.filter = "Bitmap Files (*.bmp)|*.bmp||";
    request.title = "Save picture to bitmap file...";
    request.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    request.defaultExt = "bmp";
    request.parent = this;
    const FileDialogResult result = GetPrompter().ShowFileDialog(request);
    // Cancel or an empty path writes nothing.
    if (!result.ok || result.Path().empty())
        return;
    CWaitCursor wait;
    // Never over a file a program uses (the protocol database open here, the
    // session database the main program holds) nor over any database, and whole
    // or not at all.
    COutputFile file;
    // A nonzero return is the error; OutputFileErrorText puts it into words under the message.
    if (const long err = file.Create(result.Path())) {
        AfxMessageBox("Unable to create file.\n" + OutputFileErrorText(err), MB_OK | MB_ICONERROR);
        MessageBeep(MB_ICONERROR);
        return;
    }
    std::string bytes;
    // The whole picture is serialized into memory first; Write and Commit run only while every
    // step before them succeeded, and any failure gives one message.
    CArchive archive = CArchive::Storing(bytes);
    m_pAnatomyView->GetImage().Serialize(archive);
    if (!archive.Ok() || file.Write(bytes) != ERROR_SUCCESS || file.Commit() != ERROR_SUCCESS)
        AfxMessageBox("Unable to write file.", MB_OK | MB_ICONERROR);
}

// --- the open dialog with its preview -------------------------------------------------------------

CThumbnailFrame::CThumbnailFrame(QWidget* parent) : QFrame(parent) {
    SetControlId(this, IDC_THUMBNAIL);
    setFrameShape(QFrame::Box);
    setFixedSize(kThumbnailWidth, kThumbnailHeight);
}

void CThumbnailFrame::SetPath(const std::string& path) {
    // Only a path naming a regular file counts; a directory or a missing file clears both the path
    // and the preview.
    m_strPath = !path.empty() && QFileInfo(QString::fromStdString(path)).isFile() ? path : std::string();
    // The preview is loaded at the same inner size that paintEvent draws into.
    m_preview = m_strPath.empty() ? QImage() : LoadThumbnail(m_strPath, contentsRect().adjusted(1, 1, -1, -1).size());
    update();
}

void CThumbnailFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect inner = contentsRect().adjusted(1, 1, -1, -1);
    painter.fillRect(inner, Qt::white);
    if (!m_preview.isNull()) {
        // ThumbnailRect places the picture relative to (0, 0), so it is shifted to the inner
        // area's top-left.
        const QRect at = ThumbnailRect(inner.size(), m_preview.size()).translated(inner.topLeft());
        painter.drawImage(at, m_preview);
    } else if (!m_strPath.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(inner, Qt::AlignCenter, kNoThumbnailText);
    }
}

CImageOpenDlg::CImageOpenDlg(bool open, const std::string& defaultExt, const std::string& fileName, DWORD flags,
                             const std::string& filter, QWidget* parent) {
    m_ofn.kind = open ? FileDialogKind::Open : FileDialogKind::Save;
    m_ofn.defaultExt = defaultExt;
    m_ofn.fileName = fileName;
    m_ofn.flags = flags;
    m_ofn.filter = filter;
    m_ofn.parent = parent;
    m_ofn.title = "Select Bitmap File:";
    m_ofn.customize = [](QFileDialog& dialog) {
        auto* frame = new CThumbnailFrame(&dialog);
        // The frame is added only when the dialog's layout is a grid, in a new column spanning
        // every row; otherwise it is a child of the dialog that sits in no layout.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(frame, 0, grid->columnCount(), grid->rowCount(), 1);
        // Each change of selection reloads the preview, and entering a directory clears it.
        QObject::connect(&dialog, &QFileDialog::currentChanged, frame,
                         [frame](const QString& path) { frame->SetPath(path.toStdString()); });
        QObject::connect(&dialog, &QFileDialog::directoryEntered, frame, [frame] { frame->SetPath({}); });
    };
}

int CImageOpenDlg::DoModal() {
    const FileDialogResult result = GetPrompter().ShowFileDialog(m_ofn);
    // The path is empty after a cancel.
    m_strPath = result.ok ? result.Path() : std::string();
    return result.ok ? IDOK : IDCANCEL;
}
