// CHyperLink: a static text that behaves like a link in a web page. It shows its text
// in the link colour (the visited colour once opened, the hover colour while the
// mouse is over it), underlined while hovered (by default), with a hand cursor and a
// tooltip naming the target, and opens the target when clicked.
//
// Opening (GotoURL) is deliberately narrow, since the target comes from stored data:
//   - "http:" and "https:" links, "mailto:" links whose fields are only "to", "cc",
//     "bcc", "subject" and "body", and existing regular files without any execute
//     permission that the desktop shows as documents (text, HTML, PDF, images,
//     sound, video, office files) are handed to the desktop's opener program
//     ("xdg-open" by default, SetOpenerProgram changes it) as its one and only
//     argument, never through a shell or a command line; a file goes as its
//     absolute path with every link resolved.
//   - Anything else is refused with a code of ReportError's table: 2 a file that does
//     not exist, 3 a file whose folder does not exist, 5 an executable, a launcher,
//     an archive that runs, a script or any other file that is not a document by
//     its name and content, a file that is not a regular one (a folder, a device),
//     or a mail link with another field (an attachment); 31 a link of another
//     scheme; an empty target counts as a missing file. An opener that cannot be
//     started gives 31.
//   - Success answers a value above 32, as the platform's shell did.
// There is no fallback through a registered browser command: the desktop's opener is
// the only way out.
//
// Set-up (PreSubclassWindow) runs once, when the control is first shown or when the
// owner calls it: an empty target takes the text, an empty text the target; fonts,
// size, cursor and tooltip are made then.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"

#include <QBasicTimer>
#include <QCursor>
#include <QFont>
#include <QLabel>

#include <memory>
#include <string>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    static constexpr int kHoverTimerId = 100;
    static constexpr int kHoverTimerMs = 100;

    explicit CHyperLink(QWidget* parent = nullptr);
    ~CHyperLink() override;

    void SetURL(const std::string& url);
    std::string GetURL() const { return m_strURL; }
    // A hover colour of (COLORREF)-1 takes the system highlight colour.
    void SetColours(COLORREF link, COLORREF visited, COLORREF hover = static_cast<COLORREF>(-1));
    COLORREF GetLinkColour() const { return m_crLinkColour; }
    COLORREF GetVisitedColour() const { return m_crVisitedColour; }
    COLORREF GetHoverColour() const { return m_crHoverColour; }
    void SetVisited(bool visited = true);
    bool GetVisited() const { return m_bVisited; }
    // Null takes the default hand cursor. The cursor is borrowed.
    void SetLinkCursor(const QCursor* cursor);
    const QCursor* GetLinkCursor() const { return m_hLinkCursor; }
    // 1 always underlined, 0 never, -1 while hovered.
    void SetUnderline(int mode = -1);
    int GetUnderline() const { return m_nUnderline; }
    void SetAutoSize(bool autoSize = true);
    bool GetAutoSize() const { return m_bAdjustToFit; }
    bool IsHovering() const { return m_bOverControl; }

    // The text colour the control paints with now (the reflected WM_CTLCOLOR answer).
    COLORREF OnCtlColor() const;

    void PreSubclassWindow();

    // The opener program GotoURL starts; "xdg-open" by default, an empty name restores it.
    static void SetOpenerProgram(const std::string& program);
    static std::string GetOpenerProgram();

    // The text ReportError shows for a code.
    static std::string ErrorText(int code);

    // Opens a target by the rules above from outside a link (a preview button):
    // above 32 on success; a refusal beeps and is told as a click's is.
    static int OpenLink(const std::string& url);

protected:
    // Opens the target; above 32 on success, else a code of ReportError's table.
    int GotoURL(const std::string& url, int showCmd);
    static void ReportError(int error);
    void PositionWindow();
    void SetDefaultCursor();
    void OnClicked();
    void OnMouseMove();
    void OnTimer();

    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyColours();
    void SelectFont(bool underlined);

    std::string m_strURL;
    COLORREF m_crLinkColour;
    COLORREF m_crVisitedColour;
    COLORREF m_crHoverColour;
    bool m_bOverControl = false;
    bool m_bVisited = false;
    int m_nUnderline = -1;
    bool m_bAdjustToFit = true;
    const QCursor* m_hLinkCursor = nullptr;
    std::unique_ptr<QCursor> m_defaultCursor;  // the hand, when SetDefaultCursor made it
    QFont m_UnderlineFont;
    QFont m_StdFont;
    bool m_bSubclassed = false;
    QBasicTimer m_hoverTimer;
};
