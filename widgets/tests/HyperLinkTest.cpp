// The hyperlink control: its colours, text and hover handling, its error texts, and
// which targets reach the desktop's opener (a script that records its arguments).
#include "widgets/HyperLink.h"

#include "platform/ui/Feedback.h"
#include "testing/ScriptedPrompter.h"
#include "testing/TestEnvironment.h"
#include "widgets/SysColor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QThread>

#include <sys/stat.h>

#include <string>

namespace {

class TestLink : public CHyperLink {
public:
    using CHyperLink::OnClicked;
    using CHyperLink::ReportError;
};

// Runs the event loop until `done` holds or `ms` pass.
template <class Pred>
bool SpinUntil(Pred done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

TEST(HyperLinkTest, ColoursForNormalVisitedAndHover) {
    TestLink link;
    link.SetURL("https://example.org/");
    link.PreSubclassWindow();
    EXPECT_EQ(link.GetLinkColour(), RGB(0, 0, 238));
    EXPECT_EQ(link.GetVisitedColour(), RGB(85, 26, 139));
    EXPECT_EQ(link.GetHoverColour(), RGB(255, 0, 0));

    EXPECT_EQ(link.OnCtlColor(), RGB(0, 0, 238));
    link.SetVisited(true);
    EXPECT_EQ(link.OnCtlColor(), RGB(85, 26, 139));
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(85, 26, 139));

    link.resize(80, 20);
    QCursor::setPos(link.mapToGlobal(QPoint(5, 5)));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), link.mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &move);
    EXPECT_TRUE(link.IsHovering());
    EXPECT_EQ(link.OnCtlColor(), RGB(255, 0, 0));

    link.SetColours(RGB(1, 2, 3), RGB(4, 5, 6));  // hover -1: the highlight colour
    EXPECT_EQ(link.GetHoverColour(), GetSysColor(COLOR_HIGHLIGHT));
}

TEST(HyperLinkTest, EmptyTextShowsTheTargetAndHoverEndsWhenTheMouseLeaves) {
    TestLink link;
    link.SetURL("https://example.org/a");
    link.PreSubclassWindow();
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
    link.show();
    QCursor::setPos(link.mapToGlobal(QPoint(2, 2)));
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link.mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &move);
    ASSERT_TRUE(link.IsHovering());
    EXPECT_TRUE(link.font().underline());

    QCursor::setPos(link.mapToGlobal(QPoint(-50, -50)));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(SpinUntil([&] { return !link.IsHovering(); }, 1000));
    EXPECT_LT(timer.elapsed(), 400);  // one 100 ms tick, with room for a slow machine
    EXPECT_FALSE(link.font().underline());
    EXPECT_EQ(link.OnCtlColor(), RGB(0, 0, 238));
}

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
        tovtest::ScriptedPrompter prompts;
        const std::string expected = std::string("Unable to open hyperlink:\n\n") + c.text;
        prompts.ExpectMessageBox(IDOK, expected);
        link.ReportError(c.code);
        ASSERT_EQ(prompts.Shown().size(), 1u);
        EXPECT_EQ(prompts.Shown()[0].text, expected);
        EXPECT_EQ(prompts.Shown()[0].Icon(), MB_ICONEXCLAMATION);
    }
}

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
        SetBeepHandler([this](UINT) { ++m_beeps; });
    }
    void TearDown() override {
        SetBeepHandler({});
        CHyperLink::SetOpenerProgram({});
        TovricTest::TearDown();
    }

    std::string WaitForRecord() {
        SpinUntil([this] { return QFile::exists(QString::fromStdString(m_record)); }, 5000);
        return QFile::exists(QString::fromStdString(m_record)) ? tovtest::ReadFile(m_record) : std::string();
    }

    std::string m_record;
    int m_beeps = 0;
};

TEST_F(HyperLinkOpenTest, LinksAndPlainFilesReachTheOpenerAsOneArgument) {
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
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(HyperLinkOpenTest, OtherTargetsAreRefusedWithTheirCode) {
    const std::string tool = AppFile("tool.sh");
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
        prompts.ExpectMessageBox(IDOK, c.text);
        link.OnClicked();
        EXPECT_FALSE(link.GetVisited());
    }
    EXPECT_EQ(m_beeps, 7);
    QThread::msleep(100);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_record)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tool + ".ran")));
}

}  // namespace
