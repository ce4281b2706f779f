// The stacked bar: panes inserted and removed around the active one, activation
// requests that a derived bar refuses, and a pane window deleted elsewhere.
#include "widgets/StackedBar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <string>

namespace {

class RefusingBar : public CStackedBar {
public:
    int refused = -1;

protected:
    bool OnActivateRequest(int index) override {
        if (index != refused)
            return true;
        ++asked;
        return false;
    }

public:
    int asked = 0;
};

std::string Captions(const CStackedBar& bar) {
    std::string text;
    for (int i = 0; i < bar.GetPaneCount(); ++i)
        text += (i ? "," : "") + bar.GetPaneCaption(i).toStdString() + (i == bar.GetActivePane() ? "*" : "");
    return text;
}

TEST(StackedBarTest, PanesKeepTheActiveOneAcrossInsertAndRemove) {
    CStackedBar bar;
    bar.AddPane(new QLabel("a"), "A");
    bar.AddPane(new QLabel("b"), "B");
    EXPECT_EQ(Captions(bar), "A*,B");
    bar.ActivatePane(1);
    bar.InsertPane(0, new QLabel("z"), "Z");
    EXPECT_EQ(Captions(bar), "Z,A,B*");
    bar.InsertPane(9, new QLabel("c"), "C");
    EXPECT_EQ(Captions(bar), "Z,A,B*,C");
    // The active pane gone, the one now at its place is active.
    bar.RemovePane(2, true);
    EXPECT_EQ(Captions(bar), "Z,A,C*");
    bar.RemovePane(0, true);
    EXPECT_EQ(Captions(bar), "A,C*");
    EXPECT_EQ(bar.FindPane(bar.GetPaneWindow(1)), 1);
}

TEST(StackedBarTest, ARefusedRequestLeavesTheActivePane) {
    RefusingBar bar;
    bar.AddPane(new QLabel("a"), "A");
    bar.AddPane(new QLabel("b"), "B");
    bar.refused = 1;
    int activated = -1;
    QObject::connect(&bar, &CStackedBar::PaneActivated, [&activated](int index) { activated = index; });
    bar.GetCaptionButton(1)->click();
    EXPECT_EQ(bar.asked, 1);
    EXPECT_EQ(bar.GetActivePane(), 0);
    EXPECT_EQ(activated, -1);
    bar.refused = -1;
    bar.GetCaptionButton(1)->click();
    EXPECT_EQ(activated, 1);
    bar.RightClickCaption(0, {0, 0});   // no menu: nothing shown
    EXPECT_EQ(bar.GetRightClickedPane(), 0);
}

TEST(StackedBarTest, APaneWindowDeletedElsewhereIsForgotten) {
    CStackedBar bar;
    auto* window = new QLabel("a");
    bar.AddPane(window, "A");
    bar.AddPane(new QLabel("b"), "B");
    delete window;
    EXPECT_EQ(bar.GetPaneWindow(0), nullptr);
    bar.ActivatePane(0);   // lays out without the window
    bar.RemovePane(0);
    EXPECT_EQ(Captions(bar), "B*");
}

}  // namespace
