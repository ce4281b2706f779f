/*
 * Builds the about box: a header with the program's name, version, notice and web link, buttons on
 * the right, and below them a four-column table of files. The constructor only creates and lays
 * out the controls. OnInitDialog fills them in, first through AddRow for each of the system's own
 * files, then for every other loaded shared library. OnPrintVersionList hands the filled table to
 * a list print job, so it has rows only after OnInitDialog has run.
 */
#include "widgets/AboutDlg.h"

#include "platform/base/AppFolder.h"
#include "platform/base/FileVersionMark.h"
#include "platform/base/OleDateTime.h"
#include "platform/ui/FileVersion.h"
#include "platform/ui/Prompter.h"
#include "widgets/HyperLink.h"
#include "widgets/ListCtrlEx.h"
#include "widgets/ListCtrlPrint.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

TOVRIC_FILE_VERSION("4.97.00");

// TOVRIC_ABOUT_NOTICE and TOVRIC_WEB_ADDRESS come from the build (CMakeLists.txt).

namespace {

// The system's own files, in the program folder.
const char* const kOwnFiles[] = {"Tovric",        "Tovcatalog",   "Tovsketch",     "Tovroute",
                                 "libTovbase.so", "libTovkit.so", "libOstlink.so", "libZRTLiveCtrl.so"};

// Keeps the text after the last slash; with no slash, npos + 1 wraps to 0 and the whole string is
// returned, so "/usr/lib/libfoo.so.1" gives "libfoo.so.1" and "libfoo" stays "libfoo".
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

}  // namespace

CAboutDlg::CAboutDlg(std::string version, QWidget* parent) : CDialog(IDD, parent), m_strVersion(std::move(version)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    SetControlId(icon, 401);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    m_pProgramName = new QLabel(this);
    SetControlId(m_pProgramName, IDC_PROGRAM_NAME);
    m_pVersion = new QLabel(this);
    SetControlId(m_pVersion, IDC_VERSION);
    m_pNotice = new QLabel(this);
    SetControlId(m_pNotice, IDC_NOTICE);
    m_pNotice->setWordWrap(true);
    m_pHyperLink = new CHyperLink(this);
    SetControlId(m_pHyperLink, IDC_HYPERLINK);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pProgramName, m_pVersion, m_pNotice, m_pHyperLink})
        texts->addWidget(w);
    // The text column takes stretch factor 1, so it widens with the dialog while the buttons keep
    // their width.
    top->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    auto* print = new QPushButton(QStringLiteral("&Print version list..."), this);
    SetControlId(print, IDC_PRINT);
    m_pSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    SetControlId(m_pSysInfo, IDC_SYSTEM_INFO);
    for (QPushButton* button : {ok, print, m_pSysInfo})
        buttons->addWidget(button);
    // The trailing stretch keeps the three buttons packed at the top of their column.
    buttons->addStretch();
    top->addLayout(buttons);
    layout->addLayout(top);
    m_pFileList = new CListCtrlEx(this);
    SetControlId(m_pFileList, IDC_FILE_LIST);
    m_pFileList->setMinimumSize(520, 260);
    // Stretch factor 1 gives the file table all of the dialog's spare height.
    layout->addWidget(m_pFileList, 1);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(print, &QPushButton::clicked, this, [this] { OnPrintVersionList(); });
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::GetDesktopWidth() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the width is 0, which is not 640, so the fonts stay 16 pixels high.
    return screen ? screen->geometry().width() : 0;
}

bool CAboutDlg::OnInitDialog() {
    // No system information tool on this platform: its path stays empty.
    m_pSysInfo->setVisible(!m_strSysInfoPath.empty());

    // Only a desktop exactly 640 pixels wide gets 14-pixel fonts; 800 or 1920 both give 16.
    m_nFontHeight = GetDesktopWidth() == 640 ? 14 : 16;
    QFont normal(QStringLiteral("Arial"));
    normal.setStyleHint(QFont::SansSerif);
    normal.setPixelSize(m_nFontHeight);
    QFont bold = normal;
    bold.setBold(true);
    m_pProgramName->setFont(bold);
    m_pVersion->setFont(normal);
    m_pNotice->setFont(normal);

    const QString name = QString::fromStdString(AfxGetAppName());
    setWindowTitle(name);
    m_pProgramName->setText(name);
    m_pNotice->setText(QStringLiteral(TOVRIC_ABOUT_NOTICE));
    m_pVersion->setText(QString::fromStdString("Version " + m_strVersion));
    m_pHyperLink->SetURL(TOVRIC_WEB_ADDRESS);
    m_pHyperLink->setText(QStringLiteral(TOVRIC_WEB_ADDRESS));

    // A table of the files: name, version, size and date side by side.
    m_pFileList->ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS);
    m_pFileList->AddColumn("Filename", 0);
    m_pFileList->AddColumn("Version", 1);
    m_pFileList->AddColumn("Size", 2);
    m_pFileList->AddColumn("Date", 3);
    m_pFileList->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

    // Own files are looked up in the program folder, whether or not the running program has loaded
    // them.
    const std::string programFolder = GetProgramFolder();
    std::vector<std::string> ownPaths;
    for (const char* file : kOwnFiles) {
        // Own files get no version argument, so AddRow reads the version through
        // GetFileVersionText.
        AddRow(file, programFolder + file, true);
        ownPaths.push_back(programFolder + file);
    }
    // The libraries are sorted by file name, not by full path, so rows from different folders
    // interleave alphabetically.
    std::vector<std::string> libraries = LoadedSharedLibraries();
    std::sort(libraries.begin(), libraries.end(),
              [](const std::string& a, const std::string& b) { return NameOf(a) < NameOf(b); });
    for (const std::string& library : libraries) {
        // A loaded library whose file name matches an own file is skipped, because that file
        // already has a row from the program folder.
        const bool own = std::any_of(std::begin(kOwnFiles), std::end(kOwnFiles),
                                     [&](const char* file) { return NameOf(library) == file; });
        if (!own)
            AddRow(NameOf(library), library, false, SharedLibraryVersion(library));
    }
    // The columns are sized after all rows exist, so each one fits its widest entry or its header.
    for (int column = 0; column < 4; ++column)
        m_pFileList->SetColumnWidth(column, LVSCW_AUTOSIZE_USEHEADER);
    // The base class runs after the fields are filled in, so it sees the finished dialog.
    return CDialog::OnInitDialog();
}

void CAboutDlg::AddRow(const std::string& name, const std::string& path, bool ownFile, const std::string& version) {
    // Each row is appended at the current item count, so rows keep the order in which AddRow is
    // called.
    const int row = m_pFileList->AddItem(m_pFileList->GetItemCount(), 0, name.c_str());
    std::string text;
    // Own files show the lookup's own text, an error text included; other libraries show the
    // version passed in, or "Error" when it is empty.
    if (ownFile)
        GetFileVersionText(path, text);
    else
        text = version.empty() ? "Error" : version;
    m_pFileList->AddItem(row, 1, text.c_str());
    struct stat st {};
    // When stat fails, the size and date cells stay empty while the name and version remain.
    if (::stat(path.c_str(), &st) == 0) {
        m_pFileList->AddItem(row, 2, std::to_string(static_cast<long>(st.st_size)).c_str());
        m_pFileList->AddItem(row, 3, COleDateTime::FromTimeT(st.st_mtime).Format("%x %X").c_str());
    }
}

void CAboutDlg::OnPrintVersionList() {
    CListCtrlPrint job;
    job.m_pList = m_pFileList;
    // The page head carries the print time, taken now and not when the dialog opened.
    job.m_strPageHead = "Quillmar Tovric: File Version Information\r\n" + COleDateTime::FromTimeT(std::time(nullptr)).Format("%x, %X") + "\r\n";
    job.m_strPageFormat = "Page %d of %d";
    job.m_strPageFooter = "\r\n";
    job.OnFilePrint();
}
