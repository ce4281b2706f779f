// The hyperlink control: colours, hover tracking, auto-size and opening the target
// through the desktop's opener.
#include "widgets/HyperLink.h"

#include "platform/base/Strings.h"
#include "platform/profile/WindowPlacement.h"  // SW_SHOW
#include "platform/ui/Feedback.h"
#include "platform/ui/Prompter.h"
#include "widgets/SysColor.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QProcess>
#include <QTimerEvent>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
constexpr int kOpened = 42;  // any answer above 32 means the target was handed on

// Codes of the table the platform's shell answered with.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;

std::mutex g_openerMutex;
std::string g_opener = kDefaultOpener;

// True for "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.'.
// One letter is not a scheme, so "c:" style names fall through to the file checks.
bool HasScheme(const std::string& target, std::string& scheme) {
    const std::size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    scheme = ToLower(target.substr(0, colon));
    return true;
}

// The fields a mail link may fill in. Any other is refused: some mail programs
// attach whatever file an "attach" or "attachment" field names, and nothing else
// a link could set is needed to write a message.
constexpr const char* kMailFields[] = {"to", "cc", "bcc", "subject", "body"};

// True when every field of the query (the text after the first '?') is one of
// kMailFields, its name compared without case after percent-decoding.
bool OnlyMailFields(const QByteArray& link) {
    const qsizetype question = link.indexOf('?');
    if (question < 0)
        return true;
    for (const QByteArray& field : link.mid(question + 1).split('&')) {
        if (field.isEmpty())
            continue;
        const QByteArray name = QByteArray::fromPercentEncoding(field.left(field.indexOf('='))).toLower();
        if (std::none_of(std::begin(kMailFields), std::end(kMailFields),
                         [&](const char* allowed) { return name == allowed; }))
            return false;
    }
    return true;
}

// A mail link is handed on only when its fields are the harmless ones, both as the
// link is written and as a mail program that decodes it (once or more) before
// splitting it would read it: "%61ttach", "x%3Fattach%3D..." and "subject=a%26attach%3D..."
// all hide an attachment from one reading or the other.
bool IsSafeMailLink(const std::string& url) {
    QByteArray link = QByteArray::fromStdString(url);
    if (!OnlyMailFields(link))
        return false;
    for (;;) {
        // Each round that changes the text makes it shorter, so this ends.
        QByteArray decoded = QByteArray::fromPercentEncoding(link);
        if (decoded == link)
            break;
        link = std::move(decoded);
    }
    return OnlyMailFields(link);
}

// The kinds of file the desktop shows as documents, in a viewer or an editor:
// exact types, and families by the start of their name. Macro-enabled office
// types have names of their own and are not among them.
constexpr const char* kDocumentTypes[] = {
    "text/plain", "text/html", "application/xhtml+xml", "text/csv", "text/markdown",
    "application/xml", "application/rtf", "application/pdf", "application/msword",
    "application/vnd.ms-excel", "application/vnd.ms-powerpoint",
};
constexpr const char* kDocumentFamilies[] = {
    "image/", "audio/", "video/", "application/vnd.openxmlformats-officedocument.",
    "application/vnd.oasis.opendocument.",
};

// Kinds that run code when the desktop opens them. Every script type and the
// AppImages are kinds of application/x-executable; the others are named.
constexpr const char* kProgramTypes[] = {
    "application/x-executable", "application/x-sharedlib", "application/x-desktop",
    "application/x-java-archive", "application/x-ms-dos-executable", "application/x-msdownload",
    "application/x-msi", "application/x-shellscript", "text/x-python",
};

bool IsDocumentKind(const QMimeType& type) {
    const QString name = type.name();
    return std::any_of(std::begin(kDocumentTypes), std::end(kDocumentTypes),
                       [&](const char* t) { return name == QLatin1String(t); }) ||
           std::any_of(std::begin(kDocumentFamilies), std::end(kDocumentFamilies),
                       [&](const char* f) { return name.startsWith(QLatin1String(f)); });
}

bool IsProgramKind(const QMimeType& type) {
    return std::any_of(std::begin(kProgramTypes), std::end(kProgramTypes),
                       [&](const char* t) { return type.inherits(QLatin1String(t)); });
}

// Whether the desktop would show the file as a document. It judges a file by its
// name first and by its content where the name tells nothing, so what the name
// says (when it says anything) and what both together say must each be a
// document kind; an allow-list, since a kind nobody thought of is refused. The
// content on its own must not be a program's, whatever name it hides behind.
bool IsDocumentFile(const QString& path) {
    const QMimeDatabase db;
    const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return IsDocumentKind(db.mimeTypeForFile(path, QMimeDatabase::MatchDefault)) &&
           (byName.isDefault() || IsDocumentKind(byName)) &&
           !IsProgramKind(db.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

// The code for a file target that cannot be opened, or 0 when it may be opened.
int CheckFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        switch (errno) {
        case ENOENT: {
            // Missing file in an existing folder, or a missing folder.
            const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
            return QFileInfo(folder).isDir() ? SE_ERR_FNF : SE_ERR_PNF;
        }
        case ENOTDIR: return SE_ERR_PNF;
        default: return SE_ERR_ACCESSDENIED;
        }
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return SE_ERR_ACCESSDENIED;
    return 0;
}

int Launch(const std::string& target) {
    const QString program = QString::fromStdString(CHyperLink::GetOpenerProgram());
    // One argument, no shell: the target cannot become options or commands.
    if (!QProcess::startDetached(program, {QString::fromStdString(target)}))
        return SE_ERR_NOASSOC;
    return kOpened;
}

}  // namespace

CHyperLink::CHyperLink(QWidget* parent)
    : QLabel(parent),
      m_crLinkColour(RGB(0, 0, 238)),
      m_crVisitedColour(RGB(85, 26, 139)),
      m_crHoverColour(RGB(255, 0, 0)) {
    // Link texts come from stored data: show them as they are, never as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    ApplyColours();
}

CHyperLink::~CHyperLink() { m_hoverTimer.stop(); }

void CHyperLink::SetOpenerProgram(const std::string& program) {
    std::lock_guard lock(g_openerMutex);
    g_opener = program.empty() ? kDefaultOpener : program;
}

std::string CHyperLink::GetOpenerProgram() {
    std::lock_guard lock(g_openerMutex);
    return g_opener;
}

void CHyperLink::ApplyColours() {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(OnCtlColor()));
    pal.setColor(QPalette::Window, ToQColor(GetSysColor(COLOR_BTNFACE)));
    setPalette(pal);
    update();
}

COLORREF CHyperLink::OnCtlColor() const {
    if (m_bOverControl)
        return m_crHoverColour;
    return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

void CHyperLink::SelectFont(bool underlined) { setFont(underlined ? m_UnderlineFont : m_StdFont); }

void CHyperLink::PreSubclassWindow() {
    if (m_bSubclassed)
        return;
    m_bSubclassed = true;
    setMouseTracking(true);

    if (m_strURL.empty())
        m_strURL = text().toStdString();
    if (text().isEmpty())
        setText(QString::fromStdString(m_strURL));

    m_StdFont = font();
    m_UnderlineFont = m_StdFont;
    m_UnderlineFont.setUnderline(true);

    PositionWindow();
    SetDefaultCursor();

    if (m_nUnderline != -1) {
        m_nUnderline = -1;
        SelectFont(false);
    }
    setToolTip(QString::fromStdString(m_strURL));
    ApplyColours();
}

void CHyperLink::showEvent(QShowEvent* event) {
    PreSubclassWindow();
    QLabel::showEvent(event);
}

void CHyperLink::SetURL(const std::string& url) {
    m_strURL = url;
    if (m_bSubclassed) {
        setToolTip(QString::fromStdString(m_strURL));
        update();
    }
}

void CHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover) {
    m_crLinkColour = link;
    m_crVisitedColour = visited;
    m_crHoverColour = hover == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_HIGHLIGHT) : hover;
    ApplyColours();
}

void CHyperLink::SetVisited(bool visited) {
    m_bVisited = visited;
    ApplyColours();
}

void CHyperLink::SetLinkCursor(const QCursor* cursor) {
    m_hLinkCursor = cursor;
    if (m_hLinkCursor == nullptr)
        SetDefaultCursor();
    else
        setCursor(*m_hLinkCursor);
}

void CHyperLink::SetDefaultCursor() {
    if (m_hLinkCursor == nullptr) {
        m_defaultCursor = std::make_unique<QCursor>(Qt::PointingHandCursor);
        m_hLinkCursor = m_defaultCursor.get();
    }
    setCursor(*m_hLinkCursor);
}

void CHyperLink::SetUnderline(int mode) {
    if (mode == m_nUnderline)
        return;
    if (m_bSubclassed) {
        SelectFont(mode == 1);
        update();
    }
    m_nUnderline = mode;
}

void CHyperLink::SetAutoSize(bool autoSize) {
    m_bAdjustToFit = autoSize;
    PositionWindow();
}

void CHyperLink::PositionWindow() {
    if (!m_bSubclassed || !m_bAdjustToFit)
        return;
    const QFontMetrics metrics(m_UnderlineFont);
    const QSize textSize = metrics.size(0, text());
    const int border = frameWidth();
    const QSize size(textSize.width() + 2 * border, textSize.height() + 2 * border);
    const QRect old = geometry();
    int left = old.left();
    int top = old.top();
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignHCenter)
        left = old.left() + (old.width() - size.width()) / 2;
    else if (align & Qt::AlignRight)
        left = old.left() + old.width() - size.width();
    if (align & Qt::AlignVCenter)
        top = old.top() + (old.height() - size.height()) / 2;
    setGeometry(QRect(QPoint(left, top), size));
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove();
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::OnMouseMove() {
    if (m_bOverControl)
        return;
    m_bOverControl = true;
    if (m_nUnderline == -1)
        SelectFont(true);
    ApplyColours();
    m_hoverTimer.start(kHoverTimerMs, this);
}

void CHyperLink::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_hoverTimer.timerId())
        OnTimer();
    else
        QLabel::timerEvent(event);
}

void CHyperLink::OnTimer() {
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    m_bOverControl = false;
    m_hoverTimer.stop();
    if (m_nUnderline != 1)
        SelectFont(false);
    ApplyColours();
    // The underline may reach below the client area.
    if (parentWidget() != nullptr)
        parentWidget()->update(geometry().adjusted(0, 0, 0, 10));
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::OnClicked() {
    m_bOverControl = false;
    const int result = GotoURL(m_strURL, SW_SHOW);
    if (result > 32) {
        SetVisited(true);
    } else {
        ApplyColours();
        MessageBeep(MB_ICONEXCLAMATION);
        ReportError(result);
    }
}

namespace {

int OpenTarget(const std::string& url) {
    if (url.empty())
        return SE_ERR_FNF;
    std::string scheme;
    if (HasScheme(url, scheme)) {
        if (scheme == "http" || scheme == "https")
            return Launch(url);
        if (scheme == "mailto")
            return IsSafeMailLink(url) ? Launch(url) : SE_ERR_ACCESSDENIED;
        return SE_ERR_NOASSOC;
    }
    if (const int refused = CheckFile(url); refused != 0)
        return refused;
    // The file itself goes, not a link to it: the desktop judges a file by the
    // name it is given, and a link's name may promise a document where a
    // program lies. An absolute path never starts with '-', so it cannot pass
    // for an option.
    const QString file = QFileInfo(QString::fromStdString(url)).canonicalFilePath();
    if (file.isEmpty())
        return SE_ERR_FNF;
    if (!IsDocumentFile(file))
        return SE_ERR_ACCESSDENIED;
    return Launch(file.toStdString());
}

}  // namespace

int CHyperLink::OpenLink(const std::string& url) {
    const int result = OpenTarget(url);
    if (result <= 32) {
        MessageBeep(MB_ICONEXCLAMATION);
        ReportError(result);
    }
    return result;
}

int CHyperLink::GotoURL(const std::string& url, int /*showCmd*/) { return OpenTarget(url); }

std::string CHyperLink::ErrorText(int code) {
    switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30:
        return "The DDE transaction could not\nbe completed because other DDE transactions\n"
               "were being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return StrFormat("Unknown Error (%d) occurred.", code);
    }
}

void CHyperLink::ReportError(int error) {
    AfxMessageBox("Unable to open hyperlink:\n\n" + ErrorText(error), MB_OK | MB_ICONEXCLAMATION);
}
