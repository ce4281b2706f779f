// F6 and Shift+F6 between the panes of a splitter that holds another splitter: the
// order, the wrap, a hidden pane skipped, a form pane's remembered control.
#include "testing/EventWaits.h"
#include "widgets/SplitterPanes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

class SplitterPanesTest : public ::testing::Test {
protected:
    // The panes are parented to their splitters at construction, and the addWidget calls below set
    // their order.
    void SetUp() override {
        // left | (list over history) | form | hidden | picture
        outer = new QSplitter(Qt::Horizontal, &window);
        left = new QLineEdit(outer);
        auto* inner = new QSplitter(Qt::Vertical, outer);
        list = new QLineEdit(inner);
        history = new QLineEdit(inner);
        form = new QWidget(outer);
        auto* layout = new QVBoxLayout(form);
        first = new QLineEdit(form);
        second = new QLineEdit(form);
        layout->addWidget(first);
        layout->addWidget(second);
        hidden = new QLineEdit(outer);
        picture = new QLabel(QStringLiteral("picture"), outer);
        outer->addWidget(left);
        outer->addWidget(inner);
        inner->addWidget(list);
        inner->addWidget(history);
        outer->addWidget(form);
        outer->addWidget(hidden);
        outer->addWidget(picture);
        auto* box = new QVBoxLayout(&window);
        box->addWidget(outer);
        window.resize(800, 400);
        window.show();
        // The pane is hidden only after the window is shown. It stays in the splitter but must be
        // left out of the pane order.
        hidden->hide();
        window.activateWindow();
        // Posted show and activation events are processed before any focus check; a failure here
        // aborts the test.
        ASSERT_TRUE(tovtest::PassPostedEvents());
    }

    QWidget window;
    QSplitter* outer = nullptr;
    QLineEdit* left = nullptr;
    QLineEdit* list = nullptr;
    QLineEdit* history = nullptr;
    QWidget* form = nullptr;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QLineEdit* hidden = nullptr;
    QLabel* picture = nullptr;
};

TEST_F(SplitterPanesTest, ThePanesAreTheNestedSplittersLeavesInOrderWithoutHiddenOnes) {
    // The nested splitter is replaced by its own children, the form counts as a single pane, and
    // the hidden pane is skipped.
    EXPECT_EQ(SplitterPanes(outer), (std::vector<QWidget*>{left, list, history, form, picture}));
    EXPECT_TRUE(CanActivateNextPane(outer));
    QSplitter single;
    single.addWidget(new QLabel);
    // A splitter with a single pane has nowhere to move focus, so both the query and the move
    // report false.
    EXPECT_FALSE(CanActivateNextPane(&single));
    EXPECT_FALSE(ActivateNextPane(&single, false));
    EXPECT_FALSE(CanActivateNextPane(nullptr));
}

TEST_F(SplitterPanesTest, NextAndPreviousWrapAndAFormGetsItsLastControlBack) {
    second->setFocus();   // the form remembers its second field
    left->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), left);
    // Entering the form restores its last focused field, second, rather than the form's first
    // field.
    const struct {
        bool previous;
        QWidget* focus;
    } steps[] = {
        {false, list},   {false, history}, {false, second}, {false, picture}, {false, left},   // wraps
        {true, picture}, {true, second},   {true, history}, {true, list},     {true, left}, {true, picture},
    };
    int n = 0;
    for (const auto& step : steps) {
        // SCOPED_TRACE tags any failure with the step's index.
        SCOPED_TRACE(n++);
        ASSERT_TRUE(ActivateNextPane(outer, step.previous));
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
    }
}

TEST_F(SplitterPanesTest, WithTheFocusOutsideThePanesNextGoesToTheFirstAndPreviousToTheLast) {
    // The line edit lives in the window's layout, outside the splitter, so the focus starts in
    // none of the panes.
    QLineEdit outside(&window);
    window.layout()->addWidget(&outside);
    outside.show();
    outside.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &outside);
    ASSERT_TRUE(ActivateNextPane(outer, false));
    EXPECT_EQ(QApplication::focusWidget(), left);
    outside.setFocus();
    ASSERT_TRUE(ActivateNextPane(outer, true));
    // Shift+F6 from outside the panes goes to the last visible pane, the picture.
    EXPECT_EQ(QApplication::focusWidget(), picture);
}

}  // namespace
