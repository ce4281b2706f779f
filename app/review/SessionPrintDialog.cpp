#include "app/review/SessionPrintDialog.h"

#include "anatomy/TestKeys.h"
#include "app/session/SessionModel.h"
#include "app/session/SessionReport.h"
#include "app/session/SessionViewerModel.h"
#include "platform/ui/PrintOutput.h"
#include "platform/ui/Prompter.h"
#include "platform/ui/TextEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr const char* kDateFormat = "%a %b %d, %Y %I:%M%p";

template <class T>
T* Control(QWidget* parent, int id, const char* text) {
    auto* control = new T(QString::fromUtf8(text), parent);
    SetControlId(control, id);
    return control;
}

// The document's pixels: the screen's resolution as Qt lays text out.
constexpr double kScreenDpi = 96.0;

// Every column of fixed width in the document's tables becomes its share of the
// table's width; the layout still keeps each column as wide as its widest picture
// or word.
void SpreadTablesOverTheWidth(QTextDocument& document) {
    std::vector<QTextFrame*> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        const QList<QTextFrame*> children = frame->childFrames();
        frames.insert(frames.end(), children.begin(), children.end());
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        QList<QTextLength> widths = format.columnWidthConstraints();
        double fixed = 0;
        for (const QTextLength& length : widths)
            if (length.type() == QTextLength::FixedLength)
                fixed += length.rawValue();
        if (fixed <= 0)
            continue;
        for (QTextLength& length : widths)
            if (length.type() == QTextLength::FixedLength)
                length = QTextLength(QTextLength::PercentageLength, 100.0 * length.rawValue() / fixed);
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
    }
}

}  // namespace

// --- options page -------------------------------------------------------------------------

CPrintOptionsPage1::CPrintOptionsPage1(CSessionViewerModel& viewer, QWidget* parent)
    : QWidget(parent), m_viewer(viewer), m_pSortList(new QComboBox(this)) {
    SetControlId(m_pSortList, IDC_SORT_PARAMETER);
    auto* layout = new QVBoxLayout(this);
    for (const auto& [id, text] : {std::pair{IDC_PRINT_CLINIC, "Print clinic information"},
                                   {IDC_PRINT_NOTES, "Print session notes"},
                                   {IDC_PRINT_HOLD_TRAYS, "Print hold tray items"},
                                   {IDC_PRINT_LR_GROUPING,
                                    "Group traces by L/R symmetry (excludes all traces with items)"},
                                   {IDC_PRINT_ARCHIVE, "Include archive traces (if archive loaded)"}}) {
        auto* box = Control<QCheckBox>(this, id, text);
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this] { OnOptionChanged(); });
    }
    auto* format = new QHBoxLayout;
    format->addWidget(new QLabel(QStringLiteral("Trace format:"), this));
    auto* formatGroup = new QButtonGroup(this);
    for (const auto& [id, text] : {std::pair{IDC_FORMAT_BAR, "Bar graphs"}, {IDC_FORMAT_XY, "X/Y graphs"}}) {
        auto* radio = Control<QRadioButton>(this, id, text);
        formatGroup->addButton(radio);
        format->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this] { OnOptionChanged(); });
    }
    format->addStretch();
    layout->addLayout(format);

    auto* sorting = new QGroupBox(QStringLiteral("Trace sorting:"), this);
    auto* sortLayout = new QGridLayout(sorting);
    auto* noSorting = Control<QCheckBox>(sorting, IDC_NO_SORTING, "No sorting, traces shown in order as tested");
    connect(noSorting, &QCheckBox::clicked, this, [this] { OnOptionChanged(); });
    sortLayout->addWidget(noSorting, 0, 0, 1, 3);
    sortLayout->addWidget(new QLabel(QStringLiteral("Sort parameter:"), sorting), 1, 0);
    m_pSortList->setParent(sorting);
    sortLayout->addWidget(m_pSortList, 1, 1);
    auto* orderGroup = new QButtonGroup(this);
    int column = 0;
    for (const auto& [id, text] : {std::pair{IDC_ASCENDING, "Ascending"}, {IDC_DESCENDING, "Descending"}}) {
        auto* radio = Control<QRadioButton>(sorting, id, text);
        orderGroup->addButton(radio);
        sortLayout->addWidget(radio, 2, column++);
        connect(radio, &QRadioButton::clicked, this, [this] { OnOptionChanged(); });
    }
    layout->addWidget(sorting);
    layout->addStretch();
    connect(m_pSortList, &QComboBox::activated, this, [this] { OnOptionChanged(); });
}

void CPrintOptionsPage1::EnableSorting(bool noSorting) {
    for (const int id : {IDC_ASCENDING, IDC_DESCENDING, IDC_SORT_PARAMETER})
        if (QWidget* control = FindControl(this, id))
            control->setEnabled(!noSorting);
}

void CPrintOptionsPage1::OnInitDialog() {
    m_bLoading = true;
    const CSessionViewerModel& v = m_viewer;
    CheckDlgButton(this, IDC_PRINT_CLINIC, v.m_bPrintClinic != 0);
    CheckDlgButton(this, IDC_PRINT_NOTES, v.m_bPrintNotes != 0);
    CheckDlgButton(this, IDC_PRINT_HOLD_TRAYS, v.m_bPrintHoldTrays != 0);
    CheckDlgButton(this, IDC_PRINT_LR_GROUPING, v.m_bPrintLRGrouping != 0);
    CheckDlgButton(this, IDC_PRINT_ARCHIVE, v.m_bPrintArchive != 0);
    CheckDlgButton(this, v.m_nPrintTraceFormat == 1 ? IDC_FORMAT_XY : IDC_FORMAT_BAR, true);
    CheckDlgButton(this, v.m_nPrintSortOrder == 1 ? IDC_DESCENDING : IDC_ASCENDING, true);
    const bool noSorting = v.m_nPrintSortKey == 0;
    CheckDlgButton(this, IDC_NO_SORTING, noSorting);
    QWidget* archive = FindControl(this, IDC_PRINT_ARCHIVE);
    if (v.GetViewerId() != 0) {
        archive->setEnabled(false);
        archive->hide();
    } else {
        const CSessionModel* model = v.GetSessionModel();
        archive->setEnabled(model && !model->m_ArchiveTraces.IsEmpty());
    }
    EnableSorting(noSorting);
    m_pSortList->clear();
    for (const auto& [text, key] : {std::pair{"Item", 3}, {"Point", 4}, {"Peak", 1}, {"Drop", 2}})
        m_pSortList->addItem(QString::fromUtf8(text), key);
    const int index = m_pSortList->findData(v.m_nPrintSortKey);
    m_pSortList->setCurrentIndex(index >= 0 ? index : 0);
    m_bLoading = false;
}

void CPrintOptionsPage1::OnOptionChanged() {
    if (m_bLoading)
        return;
    const bool noSorting = IsDlgButtonChecked(this, IDC_NO_SORTING);
    EnableSorting(noSorting);
    CSessionViewerModel& v = m_viewer;
    v.m_bPrintArchive = IsDlgButtonChecked(this, IDC_PRINT_ARCHIVE) ? 1 : 0;
    v.m_bPrintHoldTrays = IsDlgButtonChecked(this, IDC_PRINT_HOLD_TRAYS) ? 1 : 0;
    v.m_bPrintClinic = IsDlgButtonChecked(this, IDC_PRINT_CLINIC) ? 1 : 0;
    v.m_bPrintNotes = IsDlgButtonChecked(this, IDC_PRINT_NOTES) ? 1 : 0;
    v.m_bPrintLRGrouping = IsDlgButtonChecked(this, IDC_PRINT_LR_GROUPING) ? 1 : 0;
    v.m_nPrintSortKey = noSorting ? 0 : m_pSortList->currentData().toInt();
    v.m_nPrintTraceFormat = IsDlgButtonChecked(this, IDC_FORMAT_XY) ? 1 : 0;
    v.m_nPrintSortOrder = IsDlgButtonChecked(this, IDC_DESCENDING) ? 1 : 0;
    v.WriteSessionReport();
}

// --- preview ------------------------------------------------------------------------------

CSessionPreviewDialog::CSessionPreviewDialog(CSessionViewerModel& viewer, QWidget* parent)
    : QWidget(parent), m_viewer(viewer), m_pBrowser(new CTextBrowser(this)) {
    SetControlId(m_pBrowser, IDC_BROWSER);
    m_pBrowser->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pBrowser);
    m_viewer.AttachObserver(this);
}

CSessionPreviewDialog::~CSessionPreviewDialog() { m_viewer.DetachObserver(this); }

void CSessionPreviewDialog::OnInitDialog() {
    if (!m_bShown)
        WritePage();
}

bool CSessionPreviewDialog::WritePage() {
    ShowNoPage();
    m_viewer.WriteSessionReport();
    return m_bShown;
}

void CSessionPreviewDialog::OnModelNotify(MvcModel* /*model*/, MvcCommand* cmd) {
    if (cmd && cmd->GetMessageId() == CShowHtmlFileCmd::kMessageId) {
        const auto* show = static_cast<const CShowHtmlFileCmd*>(cmd);
        if (show->m_strPath.empty())
            ShowNoPage();
        else
            Navigate(show->m_strPath);
    }
}

void CSessionPreviewDialog::ShowNoPage() {
    m_pBrowser->setDocument(new QTextDocument(m_pBrowser));
    SetShown(false);
}

void CSessionPreviewDialog::OnShownChanged(std::function<void(bool shown)> changed) {
    m_shownChanged = std::move(changed);
    SetShown(m_bShown);
}

void CSessionPreviewDialog::SetShown(bool shown) {
    m_bShown = shown;
    if (m_shownChanged)
        m_shownChanged(shown);
}

void CSessionPreviewDialog::Navigate(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ShowNoPage();
        return;
    }
    const QString html = QString::fromUtf8(file.readAll());
    // A fresh document: the old one keeps the pictures it loaded, and a picture
    // rewritten under the same name must show anew.
    // (setDocument deletes the old one, which the browser owns.)
    auto* document = new QTextDocument(m_pBrowser);
    document->setBaseUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    m_pBrowser->setDocument(document);
    m_pBrowser->setHtml(html);
    SetShown(true);
}

bool CSessionPreviewDialog::PrintTo(QPrinter& printer) const {
    // The page's table is laid out in pixels for the screen: its columns of fixed
    // width add up to about 1,030 px, while an A4 page inside its margins holds
    // about 640. On paper the fixed widths become shares of the page width, so the
    // text columns wrap instead of running off the right edge; whatever is still
    // wider than the page (the pictures, a long word) is scaled down as a whole.
    // The copy asks the shown document for the pictures it has not loaded yet.
    std::unique_ptr<QTextDocument> document(m_pBrowser->document()->clone(m_pBrowser->document()));
    SpreadTablesOverTheWidth(*document);
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    if (margins.isNull())
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The document in the screen's pixels, the page in the printer's.
    const QRectF page(0, 0, printer.width(), printer.height());
    const double pageWidth = page.width() * kScreenDpi / printer.logicalDpiX();
    document->setTextWidth(pageWidth);
    const double width = std::max(pageWidth, document->size().width());
    const double scale = page.width() / width;
    const double height = page.height() / scale;
    document->setPageSize(QSizeF(width, height));
    const int pages = document->pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0 && !printer.newPage())
            return false;
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -i * height);
        // The layout leaves out what lies outside the clip but draws a line that
        // reaches into it whole: the painter cuts at the page's edge.
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * height, width, height);
        painter.setClipRect(context.clip);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    return painter.end();
}

// --- the printer settings ---------------------------------------------------------------

namespace {

struct PrinterDefaults {
    QString printerName;   // empty: the system's default printer
    std::optional<QPageLayout> layout;
};

PrinterDefaults& Defaults() {
    static PrinterDefaults defaults;
    return defaults;
}

}  // namespace

void ApplyPrinterDefaults(QPrinter& printer) {
    const PrinterDefaults& defaults = Defaults();
    if (!defaults.printerName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
        printer.setPrinterName(defaults.printerName);
    if (defaults.layout)
        printer.setPageLayout(*defaults.layout);
}

void OnFilePrintSetup(QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterDefaults(printer);
    PrintRequest request;
    request.printer = &printer;
    request.flags = PD_PRINTSETUP;
    request.parent = parent;
    if (!GetPrompter().ShowPrintDialog(request).ok)
        return;
    PrinterDefaults& defaults = Defaults();
    if (printer.outputFormat() == QPrinter::NativeFormat)
        defaults.printerName = printer.printerName();
    defaults.layout = printer.pageLayout();
}

bool CSessionPreviewDialog::Print() {
    if (!m_bShown)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterDefaults(printer);
    PrintRequest request;
    request.printer = &printer;
    request.flags = PD_NOSELECTION | PD_NOPAGENUMS;
    request.parent = this;
    if (!GetPrompter().ShowPrintDialog(request).ok)
        return false;
    return PrintThrough(printer, [this](QPrinter& p) { return PrintTo(p); });
}

void CSessionPreviewDialog::PrintPreview() {
    if (!m_bShown)
        return;
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterDefaults(printer);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* shown) { PrintThrough(*shown, [this](QPrinter& p) { return PrintTo(p); }); });
    preview.exec();
}

// --- the dialog -------------------------------------------------------------------------

CSessionPrintOptionsDialog::CSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent)
    : CDialog(IDD, parent),
      m_viewer(viewer),
      m_pTab(new QTabWidget(this)),
      m_pPage(new CPrintOptionsPage1(viewer, m_pTab)),
      m_pPreview(new CSessionPreviewDialog(viewer, m_pTab)) {
    setWindowTitle(QStringLiteral("Session Print Options"));
    SetControlId(m_pTab, IDC_TAB);
    QFont bold = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    bold.setBold(true);
    auto* header = new QHBoxLayout;
    for (const auto& [labelId, label, valueId] :
         {std::tuple{IDC_NAME_LABEL, "Name:", IDC_NAME}, {IDC_SESSION_LABEL, "Session:", IDC_SESSION}}) {
        header->addWidget(Control<QLabel>(this, labelId, label));
        auto* value = Control<QLabel>(this, valueId, "");
        value->setFont(bold);
        header->addWidget(value);
    }
    header->addStretch();
    m_pTab->addTab(m_pPage, QStringLiteral("Options"));
    m_pTab->addTab(m_pPreview, QStringLiteral("Preview"));
    auto* print = Control<QPushButton>(this, IDOK, "&Print");
    print->setDefault(true);
    auto* preview = Control<QPushButton>(this, IDC_PRINT_PREVIEW, "Print Pre&view...");
    auto* cancel = Control<QPushButton>(this, IDCANCEL, "Cancel");
    // Only the page just written is printed: without one there is nothing to print.
    m_pPreview->OnShownChanged([print, preview](bool shown) {
        print->setEnabled(shown);
        preview->setEnabled(shown);
    });
    connect(print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(preview, &QPushButton::clicked, this, [this] { OnPrintPreview(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(preview);
    buttons->addWidget(cancel);
    auto* body = new QHBoxLayout;
    body->addWidget(m_pTab, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(body, 1);
    resize(720, 560);
}

bool CSessionPrintOptionsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pTab->setCurrentIndex(0);
    const CSessionModel* model = m_viewer.GetSessionModel();
    // Viewer 0 prints the session in progress: its client once it has one (none is
    // chosen before the first save), its date once saved; until then it is said to
    // be not saved yet rather than left blank.
    const bool current = m_viewer.GetViewerId() == 0;
    const CTestSession* session = current ? (model ? &model->m_TestSession : nullptr)
                                          : m_viewer.m_Sessions.GetItemFromId(m_viewer.m_nSelectedSessionId);
    const CClient* client =
        session && model && model->m_pClientList ? model->m_pClientList->GetItemFromId(session->m_PatientID) : nullptr;
    const bool unsaved = current && (!session || session->m_SessionID == 0);
    SetDlgItemText(IDC_NAME, client    ? client->m_FirstName + " " + client->m_LastName
                             : unsaved ? "Not saved yet"
                             : current ? ""
                                       : "[client]");
    const bool dated = session && (!current || session->m_SessionID != 0);
    SetDlgItemText(IDC_SESSION, (dated ? session->m_Date : COleDateTime::GetCurrentTime()).Format(kDateFormat));
    m_pPage->OnInitDialog();
    m_pPreview->OnInitDialog();
    return true;
}

void CSessionPrintOptionsDialog::OnOK() {
    // Without a page (one that could not be written was said) the dialog stays for
    // another try or Cancel.
    if (!m_pPreview->ShowsPage())
        return;
    m_pPreview->Print();
    EndDialog(IDOK);
}

void CSessionPrintOptionsDialog::OnPrintPreview() { m_pPreview->PrintPreview(); }

// --- the models' way into the print options ------------------------------------------
// The session model's and the viewer model's print commands run this dialog; they are
// defined here, with the dialog they run, so that the models' layer needs no view.

void RunSessionPrintOptionsDialog(CSessionViewerModel& viewer, QWidget* parent) {
    CSessionPrintOptionsDialog dialog(viewer, parent);
    // The first page is written before the dialog opens: one that cannot be written
    // (a report place not the program's own, a full disk) was said in its one box,
    // and no dialog opens on nothing to print.
    if (!dialog.GetPreview()->WritePage())
        return;
    dialog.DoModal();
}

void CSessionViewerModel::PrintSession(QWidget* parent) {
    // A viewer with no session chosen has nothing to print.
    if (m_nViewerId != 0 && !m_Sessions.GetItemFromId(m_nSelectedSessionId))
        return;
    // A folder that cannot be made was said in its box: no page can be written.
    if (!CSessionModel::CreateReportFolders())
        return;
    CTestKeysOff keysOff;
    RunSessionPrintOptionsDialog(*this, parent);
}

void CSessionModel::OnFilePrint(QWidget* frame) {
    if (CSessionViewerModel* viewer = FindViewerModel(0))
        viewer->PrintSession(frame);
}
