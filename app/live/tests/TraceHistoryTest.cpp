// The trace history pane on the offscreen platform: the layout of the cells, the
// scroll bar, the click that disables a trace, a view too small to lay out, and
// the three delete buttons.
#include "app/session/tests/SessionModelFixture.h"

#include "app/items/SessionCmd.h"
#include "app/live/TraceHistory.h"
#include "app/session/TraceGridComponent.h"
#include "platform/mvc/MvcTransactionModel.h"
#include "testing/EventWaits.h"
#include "widgets/SXButton.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using apptest::SessionModelTest;

// The fixture owns the view and the form so that TearDown can destroy them while the session model
// still exists. The base TearDown runs only after both are reset.
class TraceHistoryTest : public SessionModelTest {
protected:
    void TearDown() override {
        m_view.reset();
        m_form.reset();
        SessionModelTest::TearDown();
    }

    // A history view on its own, shown at this size.
    CTraceHistoryView& View(int width, int height) {
        // The view is created once per test and then only resized. Passing the posted events lets
        // the resize and the layout it posts finish before the cells are read.
        if (!m_view) {
            m_view = std::make_unique<CTraceHistoryView>(nullptr, Model());
            m_view->show();
        }
        m_view->resize(width, height);
        EXPECT_TRUE(tovtest::PassPostedEvents());
        return *m_view;
    }

    // The form is made at a fixed 600 × 120 on first use; later calls return the same form.
    CTraceHistoryForm& Form() {
        if (!m_form) {
            m_form = std::make_unique<CTraceHistoryForm>(nullptr, Model());
            m_form->resize(600, 120);
            m_form->show();
            EXPECT_TRUE(tovtest::PassPostedEvents());
        }
        return *m_form;
    }

    // The bounds come from the model's grid components, one per stored trace in model order, in
    // the view's virtual coordinates.
    std::vector<QRect> Cells() {
        std::vector<QRect> cells;
        for (const auto& cell : Model().GetTraceGridComponents())
            cells.push_back(cell->GetBounds());
        return cells;
    }

    void Click(CTraceHistoryView& view, QPoint at) {
        // The view scrolls, so mouse input goes to its viewport, with `at` in viewport
        // coordinates.
        QWidget* target = view.viewport();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), target->mapToGlobal(QPointF(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    // Pure red pixels (the cross) in a cell as shown.
    int CrossPixels(CTraceHistoryView& view, QRect cell) {
        const QImage image = view.viewport()->grab().toImage();
        // Cell bounds are virtual, so they are shifted left by the scroll value to match the
        // grabbed pixels. The loops clamp to the image, so a cell that is partly scrolled out
        // counts only its visible pixels.
        cell.translate(-view.horizontalScrollBar()->value(), 0);
        int n = 0;
        for (int y = std::max(cell.top(), 0); y <= std::min(cell.bottom(), image.height() - 1); ++y)
            for (int x = std::max(cell.left(), 0); x <= std::min(cell.right(), image.width() - 1); ++x)
                n += image.pixel(x, y) == qRgb(255, 0, 0);
        return n;
    }

    std::string UndoText() {
        // If the top undo entry is not a CSessionCmd, the dynamic_cast yields null and the text is
        // empty.
        auto* cmd = dynamic_cast<CSessionCmd*>(Model().GetTransactionModel()->PeekUndo());
        return cmd ? cmd->GetUndoText() : "";
    }

    std::unique_ptr<CTraceHistoryView> m_view;
    std::unique_ptr<CTraceHistoryForm> m_form;
};

// At a client height of 100 each cell is 160 wide and starts 165 after the last, so three cells
// end at 2 × 165 + 160 = 490. A view of 1000 or 490 needs no scrolling. A view of 400 gets a
// virtual width of 490 and a scroll maximum of 90. The cell height leaves room for the bar even
// where it is hidden.
TEST_F(TraceHistoryTest, CellsAreOnePointSixClientHeightsWideAndFiveApart) {
    for (const char* item : {"A", "B", "C"})
        AddTrace(item, "P");
    struct Case {
        int width;
        int virtualWidth;
        bool scrollBar;
    };
    for (const Case c : {Case{1000, 1000, false}, Case{490, 490, false}, Case{400, 490, true}}) {
        CTraceHistoryView& view = View(c.width, 100);
        const int barHeight = view.horizontalScrollBar()->sizeHint().height();
        const std::vector<QRect> cells = Cells();
        ASSERT_EQ(cells.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cells[static_cast<std::size_t>(i)], QRect(i * 165, 0, 160, 100 - barHeight))
                << "width " << c.width << " cell " << i;
        EXPECT_EQ(view.GetViewport().GetVirtualSize(), QSize(c.virtualWidth, 100 - barHeight)) << c.width;
        EXPECT_EQ(view.horizontalScrollBar()->isVisible(), c.scrollBar) << c.width;
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), c.virtualWidth - c.width) << c.width;
        EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    }
}

TEST_F(TraceHistoryTest, AStoredTraceGetsItsCellAtOnce) {
    AddTrace("A", "P");
    CTraceHistoryView& view = View(300, 100);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    AddTrace("B", "P");
    // The second cell exists at once, at 165, and the virtual width becomes 165 + 160 = 325. The
    // scroll bar appears only after the posted events run.
    ASSERT_EQ(Cells().size(), 2u);
    EXPECT_EQ(Cells()[1].topLeft(), QPoint(165, 0));
    EXPECT_EQ(view.GetViewport().GetVirtualSize().width(), 325);
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(view.horizontalScrollBar()->isVisible());
    Model().DeleteAllTraces();
    ASSERT_TRUE(tovtest::PassPostedEvents());
    // With no traces, the virtual width falls back to the view's own width of 300.
    EXPECT_EQ(view.GetViewport().GetVirtualSize().width(), 300);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
}

TEST_F(TraceHistoryTest, AClickTogglesTheTraceAndItsRedCross) {
    CMeasurementTrace* traces[] = {AddTrace("A", "P"), AddTrace("B", "P"), AddTrace("C", "P")};
    // Three cells span 490, so a 400-wide view scrolls by at most 90.
    CTraceHistoryView& view = View(400, 100);   // 490 wide: scrolls by 90
    const std::vector<QRect> cells = Cells();
    struct Case {
        int scroll;
        QPoint at;
        int cell;   // -1: between cells
    };
    // At scroll 0, x = 180 falls in cell 1 (165..324), and x = 162 falls in the gap between 160
    // and 164, so no trace changes. At scroll 90, x = 250 is virtual x = 340, inside cell 2
    // (330..489).
    for (const Case c : {Case{0, {180, 20}, 1}, Case{0, {162, 20}, -1}, Case{90, {250, 20}, 2}}) {
        view.horizontalScrollBar()->setValue(c.scroll);
        for (const int enabled : {0, 1}) {   // the first click disables, the second enables
            Click(view, c.at);
            for (int i = 0; i < 3; ++i) {
                const bool hit = i == c.cell;
                // Cells that were not hit must stay enabled after both clicks.
                EXPECT_EQ(traces[i]->m_bEnabled, hit ? enabled : 1) << "scroll " << c.scroll << " cell " << i;
            }
            if (c.cell >= 0) {
                const int red = CrossPixels(view, cells[static_cast<std::size_t>(c.cell)]);
                // The red cross is painted only while the trace is disabled.
                EXPECT_EQ(red > 0, enabled == 0) << "the cross of cell " << c.cell;
            }
        }
    }
}

TEST_F(TraceHistoryTest, ShrunkBelowTenPixelsTheLayoutStays) {
    AddTrace("A", "P");
    AddTrace("B", "P");
    CTraceHistoryView& view = View(600, 100);
    const std::vector<QRect> before = Cells();
    const QSize virtualBefore = view.GetViewport().GetVirtualSize();
    // A view narrower or lower than ten pixels keeps the previous cells and virtual size
    // unchanged.
    for (const QSize small : {QSize(600, 9), QSize(9, 100), QSize(5, 5)}) {
        View(small.width(), small.height());
        EXPECT_EQ(Cells(), before) << small.width() << "x" << small.height();
        EXPECT_EQ(view.GetViewport().GetVirtualSize(), virtualBefore);
    }
    // At height 50 the layout runs again: each cell is 1.6 × 50 = 80 wide, so the second one
    // starts at 85.
    View(600, 50);
    EXPECT_EQ(Cells()[1].topLeft(), QPoint(85, 0)) << "laid out again once large enough";
}

TEST_F(TraceHistoryTest, TheButtonsRunTheThreeDeletions) {
    struct Case {
        int button;
        std::vector<std::string> kept;
        std::string undo;
    };
    const Case cases[] = {
        {CTraceHistoryForm::IDC_DEL_SUPER, {"A", "B"}, "Delete Superfluous"},
        {CTraceHistoryForm::IDC_DEL_ALL, {}, "Delete All"},
        {CTraceHistoryForm::IDC_DEL_X, {"", "A", "A", "A"}, "Delete Disabled"},
    };
    for (const Case& c : cases) {
        Model().DeleteAllTraces();
        Model().GetOwnTransactionModel().Clear();
        // Each case rebuilds the same five traces: A, A, a blank one, a disabled B, and A. The
        // outcome then depends only on the button.
        AddTrace("A", "P", 1);
        AddTrace("A", "P", 2);
        AddTrace("", "", 3);
        AddTrace("B", "P", 4, 0);   // disabled
        AddTrace("A", "P", 5);
        // The form is created on the first pass only, and later passes reuse it with the rebuilt
        // traces.
        Form();
        CSXButton* button = Form().GetButton(c.button);
        ASSERT_NE(button, nullptr);
        // The buttons carry an image and no text.
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_TRUE(button->HasImage());
        button->click();
        EXPECT_EQ(UndoText(), c.undo);
        std::vector<std::string> kept = StoredItems();
        // The stored order is not checked here; only the sorted contents are.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.undo;
        EXPECT_EQ(Cells().size(), c.kept.size()) << "one cell per stored trace";
    }
}

TEST_F(TraceHistoryTest, DelXWithNothingDisabledLogsACommandThatChangesNothing) {
    AddTrace("A", "P");
    AddTrace("B", "P");
    Form();
    MvcTransactionModel& history = Model().GetOwnTransactionModel();
    const std::size_t before = history.GetUndoCount();
    Form().GetButton(CTraceHistoryForm::IDC_DEL_X)->click();
    // The command is logged even though nothing is disabled. Undoing it leaves A and B and two
    // cells as before.
    EXPECT_EQ(history.GetUndoCount(), before + 1);
    EXPECT_EQ(UndoText(), "Delete Disabled");
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"A", "B"}));
    Model().Undo();
    EXPECT_EQ(StoredItems(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Cells().size(), 2u);
}

TEST_F(TraceHistoryTest, TheFormLeavesTheModelWhenEitherGoes) {
    CTraceHistoryForm& form = Form();
    EXPECT_TRUE(Model().IsAttached(&form));
    EXPECT_TRUE(Model().IsAttached(&form.GetView()->GetViewport()));
    // With the model gone, the viewport forgets it. The click and the repaint below run with no
    // model behind them.
    m_model.reset();   // the model first: the buttons do nothing
    form.GetButton(CTraceHistoryForm::IDC_DEL_ALL)->click();
    EXPECT_EQ(form.GetView()->GetViewport().GetSessionModel(), nullptr);
    form.GetView()->viewport()->repaint();

    m_form.reset();
    m_form = std::make_unique<CTraceHistoryForm>(nullptr, Model());
    // A new form attaches two observers, the form and its view's viewport, as the checks above
    // show. Destroying the form removes both.
    EXPECT_EQ(Model().GetObserverCount(), 2u);
    m_form.reset();   // the form first
    EXPECT_EQ(Model().GetObserverCount(), 0u);
}

}  // namespace
