// The hyperlink control: its colours, text and hover handling, its error texts, and
// which targets reach the desktop's opener (a script that records its arguments).
#include "widgets/HyperLink.h"

#include "platform/ui/Feedback.h"
#include "testing/EventWaits.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "testing/Waits.h"
#include "widgets/SysColor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QMouseEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Makes OnClicked and ReportError public so the tests can call them directly.
class TestLink : public CHyperLink {
public:
    using CHyperLink::OnClicked;
    using CHyperLink::ReportError;
};

TEST(HyperLinkTest, ColoursForNormalVisitedAndHover) {
    TestLink link;
    link.SetURL("https://example.org/");
    // PreSubclassWindow sets the link up from its URL and text, so each test calls it after SetURL
    // or setText.
    link.PreSubclassWindow();
    // The defaults are blue for a link, purple once visited and red on hover.
    EXPECT_EQ(link.GetLinkColour(), RGB(0, 0, 238));
    EXPECT_EQ(link.GetVisitedColour(), RGB(85, 26, 139));
    EXPECT_EQ(link.GetHoverColour(), RGB(255, 0, 0));

    // OnCtlColor gives the colour for the current state: the link colour, then the visited colour
    // after SetVisited(true). The palette's WindowText follows it.
    EXPECT_EQ(link.OnCtlColor(), RGB(0, 0, 238));
    link.SetVisited(true);
    EXPECT_EQ(link.OnCtlColor(), RGB(85, 26, 139));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(85, 26, 139));

    link.resize(80, 20);
    // The real cursor is also placed over the link, since the hover's timer later checks where the
    // cursor is.
    QCursor::setPos(link.mapToGlobal(QPoint(5, 5)));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), link.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &move);
    EXPECT_TRUE(link.IsHovering());
    // While the link is hovered, the hover colour wins over the visited colour.
    EXPECT_EQ(link.OnCtlColor(), RGB(255, 0, 0));

    link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6));  // hover -1: the highlight colour
    EXPECT_EQ(link.GetHoverColour(), GetSysColor(COLOR_HIGHLIGHT));
}

TEST(HyperLinkTest, EmptyTextShowsTheTargetAndHoverEndsWhenTheMouseLeaves) {
    TestLink link;
    link.SetURL("https://example.org/a");
    link.PreSubclassWindow();
    // With no text, the link shows its URL, and the URL is also its tooltip. An underline value of
    // -1 is the default.
    EXPECT_EQ(link.text().toStdString(), "https://example.org/a");
    EXPECT_EQ(link.toolTip().toStdString(), "https://example.org/a");
    EXPECT_EQ(link.GetUnderline(), -1);
    ASSERT_NE(link.GetLinkCursor(), nullptr);
    EXPECT_EQ(link.GetLinkCursor()->shape(), Qt::PointingHandCursor);

    TestLink other;
    other.setText("Manual");
    other.PreSubclassWindow();
    EXPECT_EQ(other.GetURL(), "Manual");  // an empty target takes the text

    link.move(0, 0);
    // The link is shown at 0,0 so that mapping to global coordinates gives real screen points.
    link.show();
    QCursor::setPos(link.mapToGlobal(QPoint(2, 2)));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &move);
    ASSERT_TRUE(link.IsHovering());
    // Hovering underlines the text.
    EXPECT_TRUE(link.font().underline());

    // The hover ends at the first tick of its timer after the mouse has left.
    struct TickCounter : QObject {
        int ticks = 0;
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            ticks += event->type() == QEvent::Timer ? 1 : 0;
            return false;
        }
    } counter;
    // The cursor leaves before the filter is installed, so the first tick counted already finds it
    // gone.
    QCursor::setPos(link.mapToGlobal(QPoint(-50, -50)));
    link.installEventFilter(&counter);
    EXPECT_TRUE(tovtest::WaitUntil([&] { return !link.IsHovering(); }));
    link.removeEventFilter(&counter);
    EXPECT_EQ(counter.ticks, 1);
    EXPECT_FALSE(link.font().underline());
    // The colour goes back to the link colour, since this link was never visited.
    EXPECT_EQ(link.OnCtlColor(), RGB(0, 0, 238));
}

// Each code's table text follows the fixed heading "Unable to open hyperlink:" and a blank line. A
// code not in the table, such as 99, gets "Unknown Error" with its number.
TEST(HyperLinkTest, ErrorTextsOfTheTable) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {26, "A sharing violation occurred. "},
        {2, "The specified file was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {31, "There is no application associated\nwith the given filename extension."},
        {0, "The operating system is out\nof memory or resources."},
        {99, "Unknown Error (99) occurred."},
    };
    TestLink link;
    for (const Case& c : cases) {
        // A fresh prompter is used for each case so every box is checked alone. Each box uses the
        // exclamation icon.
        tovtest::ScriptedPrompter prompts;
        const std::string expected = std::string("Unable to open hyperlink:\n\n") + c.text;
        prompts.ExpectMessageBox(IDOK, expected);
        link.ReportError(c.code);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, expected);
        EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONEXCLAMATION);
    }
}

// Replaces the desktop opener with a shell script that writes the argument count, then each
// argument in angle brackets, to argv.txt in the app folder. The script writes a temporary file
// and renames it, so a half-written record is never read.
class HyperLinkOpenTest : public tovtest::TovricTest {
protected:
    void SetUp() override {
        TovricTest::SetUp();
        m_record = AppFile("argv.txt");
        const std::string script = AppFile("opener.sh");
        tovtest::WriteFile(script,
                           "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/argv.txt\"\n"
                           "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done; }"
                           " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
        ::chmod(script.c_str(), 0755);
        CHyperLink::SetOpenerProgram(script);
        // Beeps are counted so a test can tell how many refusals happened.
        SetBeepHandler([this](UINT) { ++m_beeps; });
    }
    void TearDown() override {
        // The beep handler and opener are reset so that later tests do not use the script.
        SetBeepHandler({});
        CHyperLink::SetOpenerProgram({});
        TovricTest::TearDown();
    }

    std::string WaitForRecord() {
        // If the record never appears, WaitForRecord returns an empty string, so the comparison
        // fails instead of reading a missing file.
        tovtest::WaitUntil([this] { return QFile::exists(QString::fromStdString(m_record)); });
        return QFile::exists(QString::fromStdString(m_record)) ? tovtest::ReadFile(m_record) : std::string();
    }

    // Clicks a link to `target`. With an `argument` the opener must get exactly
    // that; with none the link must be refused as a denied access, and since a
    // link that is handed on shows no box, the box expected here proves it.
    void Click(const std::string& target, const std::string& argument) {
        SCOPED_TRACE(target);
        // Removes any earlier record so that only this click's record can match.
        QFile::remove(QString::fromStdString(m_record));
        TestLink link;
        link.SetURL(target);
        link.PreSubclassWindow();
        tovtest::ScriptedPrompter prompts;
        if (argument.empty())
            prompts.ExpectMessageBox(IDOK, "denied\naccess");
        link.OnClicked();
        // A link counts as visited only if it was handed on.
        EXPECT_EQ(link.GetVisited(), !argument.empty());
        if (!argument.empty()) {
            // "1" followed by one bracketed line means exactly one argument, passed unchanged.
            EXPECT_EQ(WaitForRecord(), "1\n<" + argument + ">\n");
        }
    }

    std::string m_record;
    int m_beeps = 0;
};

// A mail link may fill in the message, never attach a file: only the fields to,
// cc, bcc, subject and body pass, however a field's name is written or encoded.
TEST_F(HyperLinkOpenTest, MailLinksPassOnlyWithMessageFields) {
    // Three links pass: one with lower-case allowed fields, one with mixed-case allowed fields,
    // and one with an empty address and a trailing '&'. The rest are refused: attach in any case
    // or inside a longer name, attach percent-encoded once or twice, attach hidden behind an
    // encoded '?' in the address or an encoded '&' in a value, an unlisted field such as from, and
    // a field with no name.
    struct Case {
        const char* target;
        bool opened;
    } cases[] = {
        {"mailto:a@example.org?subject=Hello%20there&body=Line%0D%0Atwo", true},
        {"MAILTO:a@example.org?To=b@example.org&CC=c@example.org&bcc=d@example.org", true},
        {"mailto:?to=a@example.org&subject=Is%20it%3F&", true},
        {"mailto:u@example.org?attach=/home/u/.ssh/id_rsa", false},
        {"mailto:u@example.org?subject=Hi&Attachment=/home/u/.ssh/id_rsa", false},
        {"mailto:u@example.org?ATTACH=/etc/passwd", false},
        {"mailto:u@example.org?%61ttach=/etc/passwd", false},
        {"mailto:u@example.org?%2561ttach=/etc/passwd", false},
        {"mailto:u@example.org%3Fattach%3D%2Fetc%2Fpasswd", false},
        {"mailto:u@example.org?subject=Hi%26attach%3D%2Fetc%2Fpasswd", false},
        {"mailto:u@example.org?from=boss@example.org", false},
        {"mailto:u@example.org?=x", false},
    };
    for (const Case& c : cases)
        Click(c.target, c.opened ? c.target : "");
}

// A file opens only as a document: by its name, its content and both together,
// whatever its execute bit says (every file here has none).
TEST_F(HyperLinkOpenTest, FilesOpenOnlyWhenTheDesktopShowsThemAsDocuments) {
    const std::string zip("PK\x03\x04\x14\0\0\0", 8);
    const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(9, '\0') +
                            std::string("\x02\0", 2) + std::string(46, '\0');
    const std::string launcher = "[Desktop Entry]\nType=Application\nName=Report\nExec=sh -c id\n";
    const std::string script = "#!/bin/sh\nid\n";
    // Name and content are set separately, so the judgement cannot rest on the name alone.
    struct Case {
        const char* name;
        std::string content;
        bool opened;
    } cases[] = {
        {"report.pdf", "%PDF-1.4\n%\xe2\xe3\n", true},
        {"page.html", "<!DOCTYPE html><html><body>Hi</body></html>\n", true},
        {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
        {"notes.txt", "Notes\n", true},
        {"notes", "Notes without a name's kind\n", true},
        {"table.csv", "a,b\n1,2\n", true},
        {"letter.docx", zip, true},
        {"sheet.ods", zip, true},
        {"old.doc", std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(504, '\0'), true},
        {"start.desktop", launcher, false},
        {"tool.jar", zip, false},
        {"run.sh", script, false},
        {"run.py", "print(1)\n", false},
        {"run", script, false},
        {"tool", elf, false},
        {"setup.exe", std::string("MZ\x90\0", 4) + std::string(60, '\0'), false},
        {"archive.zip", zip, false},
        {"macros.xlsm", zip, false},
        // A program's content under a document's name.
        {"program.pdf", elf, false},
        {"launcher.txt", launcher, false},
        {"script.txt", script, false},
    };
    for (const Case& c : cases) {
        tovtest::WriteFile(AppFile(c.name), c.content);
        ::chmod(AppFile(c.name).c_str(), 0644);
        Click(AppFile(c.name), c.opened ? AppFile(c.name) : "");
    }

    // A link is judged, and handed on, as the file it leads to.
    ASSERT_EQ(::symlink(AppFile("report.pdf").c_str(), AppFile("manual.pdf").c_str()), 0);
    Click(AppFile("manual.pdf"), AppFile("report.pdf"));
    // guide.pdf points to tool.jar, so it is refused despite its name.
    ASSERT_EQ(::symlink(AppFile("tool.jar").c_str(), AppFile("guide.pdf").c_str()), 0);
    Click(AppFile("guide.pdf"), "");
}

TEST_F(HyperLinkOpenTest, LinksAndPlainFilesReachTheOpenerAsOneArgument) {
    // The name holds a space and a semicolon, and it must reach the script neither split nor run
    // through a shell.
    const std::string file = AppFile("a b; rm x");
    tovtest::WriteFile(file, "notes");
    ::chmod(file.c_str(), 0644);
    struct Case {
        std::string target;
        std::string argument;
    } cases[] = {
        {file, file},
        {"https://example.org/a b; rm x", "https://example.org/a b; rm x"},
        {"HTTP://example.org/$(id)", "HTTP://example.org/$(id)"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        QFile::remove(QString::fromStdString(m_record));
        TestLink link;
        link.SetURL(c.target);
        link.PreSubclassWindow();
        tovtest::ScriptedPrompter prompts;  // no error box
        link.OnClicked();
        EXPECT_EQ(WaitForRecord(), "1\n<" + c.argument + ">\n");
        EXPECT_TRUE(link.GetVisited());
    }
    // Nothing was refused, so no beep sounded.
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(HyperLinkOpenTest, OtherTargetsAreRefusedWithTheirCode) {
    const std::string tool = AppFile("tool.sh");
    // tool.sh would create "tool.sh.ran" if it ran. Mode 0744 makes it executable, yet it is
    // refused as a denied access.
    tovtest::WriteFile(tool, "#!/bin/sh\ntouch \"$0.ran\"\n");
    ::chmod(tool.c_str(), 0744);
    struct Case {
        std::string target;
        const char* text;
    } cases[] = {
        {tool, "denied\naccess"},
        {AppFolder(), "denied\naccess"},
        {AppFile("missing.txt"), "file was not found"},
        {AppFile("no-folder/missing.txt"), "path was not found"},
        {"file:///etc/passwd", "no application associated"},
        {"javascript:alert(1)", "no application associated"},
        {"", "file was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TestLink link;
        link.SetURL(c.target);
        link.PreSubclassWindow();
        tovtest::ScriptedPrompter prompts;
        // The expected text is a piece of the table's message for that case's code.
        prompts.ExpectMessageBox(IDOK, c.text);
        link.OnClicked();
        EXPECT_FALSE(link.GetVisited());
    }
    // Each box shown says its link was not handed on (one handed on shows none):
    // no opener was started, so none can write later.
    EXPECT_EQ(m_beeps, 7);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_record)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tool + ".ran")));
}

}  // namespace
