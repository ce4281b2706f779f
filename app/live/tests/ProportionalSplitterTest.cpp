// The proportional splitter: shares of the whole size with the last pane taking the
// rest, a bar the user dragged keeping its share on later resizes, and the stored
// shares with their version.
#include "app/live/ProportionalSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBar = CTraceSplitter::kBarWidth;

// A shown trace splitter of `panes` empty panes in one row (or one column).
std::unique_ptr<CTraceSplitter> MakeSplitter(int panes, bool rows, QSize size) {
    // CreateStatic takes the row count first and the column count second. A row layout is
    // therefore panes × 1 and a column layout is 1 × panes, and the panes are then added as plain
    // widgets.
    auto splitter = std::make_unique<CTraceSplitter>();
    splitter->CreateStatic(rows ? panes : 1, rows ? 1 : panes);
    for (int i = 0; i < panes; ++i)
        splitter->addWidget(new QWidget);
    // The splitter is resized before show, so its first layout already sees the requested size.
    splitter->resize(size);
    splitter->show();
    return splitter;
}

// Copies QSplitter::sizes into a std::vector so that EXPECT_EQ can compare it directly with the
// expected vectors.
std::vector<int> Sizes(const QSplitter& splitter) {
    const QList<int> sizes = splitter.sizes();
    return {sizes.begin(), sizes.end()};
}

// Drags bar `handleIndex` so that it starts at `to` (splitter coordinates along
// its orientation), as the user's mouse would.
void DragBar(QSplitter& splitter, int handleIndex, int to) {
    // In a QSplitter, handle i sits just before widget i, so handle 1 is the bar between pane 0
    // and pane 1.
    QSplitterHandle* handle = splitter.handle(handleIndex);
    const bool horizontal = splitter.orientation() == Qt::Horizontal;
    const auto send = [handle](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(local), QPointF(handle->mapToGlobal(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    // The press lands one pixel into the handle. QSplitterHandle keeps that offset while dragging,
    // so the move below aims one pixel past `to` and the bar's leading edge ends exactly at `to`.
    const QPoint grip(1, 1);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
    // The target is given in splitter coordinates and mapped into the handle, because the events
    // go to the handle.
    const QPoint target = handle->mapFromParent(horizontal ? QPoint(to + 1, 1) : QPoint(1, to + 1));
    send(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton);
}

// Sizes are truncated, not rounded. At 1999 wide, 0.15 × 1999 = 299.85 becomes 299 and 0.4 × 1999
// = 799.6 becomes 799. The last pane gets what is left after the other panes and the three bars,
// which is 1999 − 1397 − 3 × kBar. In the same way, 0.6 × 801 = 480.6 gives 480.
TEST(ProportionalSplitterTest, EachPaneButTheLastGetsItsShareOfTheWholeSizeAndTheLastTheRest) {
    struct Case {
        const char* name;
        int panes;
        bool rows;
        std::vector<double> shares;
        int length;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"four columns", 4, false, {0.15, 0.4, 0.15}, 1000, {150, 400, 150, 1000 - 700 - 3 * kBar}},
        {"four columns, wider", 4, false, {0.15, 0.4, 0.15}, 1999, {299, 799, 299, 1999 - 1397 - 3 * kBar}},
        {"two columns", 2, false, {0.6}, 801, {480, 801 - 480 - kBar}},
        {"two rows", 2, true, {0.8}, 500, {400, 500 - 400 - kBar}},
        {"a fresh share is a half", 2, true, {}, 1000, {500, 500 - kBar}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto splitter = MakeSplitter(c.panes, c.rows, c.rows ? QSize(300, c.length) : QSize(c.length, 300));
        EXPECT_EQ(c.rows ? splitter->GetRowCount() : splitter->GetColumnCount(), c.panes);
        // Only the first panes − 1 shares are ever set. The last pane has no share and takes the
        // remainder. In the "fresh" case nothing is set, and the default share of 0.5 gives 500.
        for (int i = 0; i < static_cast<int>(c.shares.size()); ++i)
            c.rows ? splitter->SetRowProportion(i, c.shares[static_cast<size_t>(i)])
                   : splitter->SetColumnProportion(i, c.shares[static_cast<size_t>(i)]);
        // The shares take effect only through RecalcLayout, so the sizes are read after it.
        splitter->RecalcLayout();
        EXPECT_EQ(Sizes(*splitter), c.expected);
    }
}

TEST(ProportionalSplitterTest, AResizeKeepsTheSharesAndADraggedBarKeepsItsShareOnLaterResizes) {
    // At 1000 wide the panes get 0.2 × 1000 = 200 and 0.5 × 1000 = 500. The third pane takes 300
    // minus its two bars.
    auto splitter = MakeSplitter(3, false, QSize(1000, 300));
    splitter->SetColumnProportion(0, 0.2);
    splitter->SetColumnProportion(1, 0.5);
    splitter->RecalcLayout();
    ASSERT_EQ(Sizes(*splitter), (std::vector<int>{200, 500, 300 - 2 * kBar}));

    // Dragging the first bar to 300 makes pane 0 300 wide. Its share becomes 300 / 1000 = 0.3,
    // while pane 1 keeps its 0.5.
    DragBar(*splitter, 1, 300);
    EXPECT_EQ(Sizes(*splitter)[0], 300);
    EXPECT_DOUBLE_EQ(splitter->GetColumnProportion(0), 0.3) << "the dragged size over the whole width";
    EXPECT_DOUBLE_EQ(splitter->GetColumnProportion(1), 0.5);

    // Later resizes reuse the dragged share. At 2000 wide: 0.3 × 2000 = 600 and 0.5 × 2000 = 1000.
    // At 500 wide: 150 and 250.
    splitter->resize(2000, 300);
    EXPECT_EQ(Sizes(*splitter), (std::vector<int>{600, 1000, 400 - 2 * kBar}));
    splitter->resize(500, 300);
    EXPECT_EQ(Sizes(*splitter), (std::vector<int>{150, 250, 100 - 2 * kBar}));

    // A pane marked as sized by the user keeps its size once, and its share becomes
    // that size over the whole width.
    splitter->SetColumnProportion(1, CProportionalSplitterWnd::kUserSized);
    // These sizes add up to 486. The new share 100 / 500 = 0.2 is therefore taken over the
    // splitter's width of 500, not over the sum of the sizes.
    splitter->setSizes({150, 100, 236});
    splitter->RecalcLayout();
    EXPECT_EQ(Sizes(*splitter)[1], 100);
    EXPECT_DOUBLE_EQ(splitter->GetColumnProportion(1), 0.2);

    // Suspended, the splitter leaves the sizes as they are.
    splitter->SuspendLayout(true);
    splitter->setSizes({50, 200, 236});
    splitter->RecalcLayout();
    EXPECT_EQ(Sizes(*splitter)[0], 50);
}

// Builds the expected stream by hand in this order: version, row count, row shares, column count,
// column shares. In the cases below, each list holds one share fewer than its count, since the
// last pane has none.
std::string Archive(std::int32_t version, std::int32_t rows, std::vector<double> rowShares, std::int32_t columns,
                    std::vector<double> columnShares) {
    std::string bytes;
    CArchive out = CArchive::Storing(bytes);
    out << version << rows;
    for (double share : rowShares)
        out << share;
    out << columns;
    for (double share : columnShares)
        out << share;
    return bytes;
}

TEST(ProportionalSplitterTest, StoredSharesComeBackAndAnythingButVersionOneOfTheSameShapeIsRefused) {
    auto stored = MakeSplitter(4, false, QSize(1000, 300));
    stored->SetColumnProportion(0, 0.15);
    // The kUserSized marker is stored like any share and appears in the stream as −1.0.
    stored->SetColumnProportion(1, CProportionalSplitterWnd::kUserSized);
    stored->SetColumnProportion(2, 0.25);
    std::string bytes;
    {
        // The braces end the storing archive before `bytes` is compared.
        CArchive out = CArchive::Storing(bytes);
        stored->Serialize(out);
    }
    EXPECT_EQ(bytes, Archive(1, 1, {}, 4, {0.15, -1.0, 0.25})) << "version, rows, row shares, columns, column shares";
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x01\0\0\0\x01\0\0\0\x04\0\0\0", 12)) << "little-endian";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
        CArchive::Error expected;
    };
    // A version other than 1 gives badSchema. Dropping the last four bytes leaves half a double
    // and gives endOfFile. A count that differs from the splitter's own, or a share outside 0..1
    // other than the −1 marker (NaN included), gives genericException.
    const Case cases[] = {
        {"version 1", bytes, CArchive::none},
        {"version 2", Archive(2, 1, {}, 4, {0.15, -1.0, 0.25}), CArchive::badSchema},
        {"version 0", Archive(0, 1, {}, 4, {0.15, -1.0, 0.25}), CArchive::badSchema},
        {"cut short", bytes.substr(0, bytes.size() - 4), CArchive::endOfFile},
        {"empty", std::string(), CArchive::endOfFile},
        {"other columns", Archive(1, 1, {}, 3, {0.15, 0.25}), CArchive::genericException},
        {"other rows", Archive(1, 2, {0.5}, 4, {0.15, -1.0, 0.25}), CArchive::genericException},
        {"share above 1", Archive(1, 1, {}, 4, {0.15, 1.5, 0.25}), CArchive::genericException},
        {"negative share", Archive(1, 1, {}, 4, {0.15, -0.5, 0.25}), CArchive::genericException},
        {"not a number", Archive(1, 1, {}, 4, {0.15, nan, 0.25}), CArchive::genericException},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each load starts from a fresh splitter with pane 1 at 0.3 and the other panes at the
        // default 0.5. A refused archive is detected by those values surviving.
        auto loaded = MakeSplitter(4, false, QSize(1000, 300));
        loaded->SetColumnProportion(1, 0.3);
        CArchive in = CArchive::Loading(c.bytes);
        loaded->Serialize(in);
        EXPECT_EQ(in.GetError(), c.expected);
        const bool ok = c.expected == CArchive::none;
        // On success, pane 1 reads back −1.0, the stored marker itself.
        EXPECT_DOUBLE_EQ(loaded->GetColumnProportion(0), ok ? 0.15 : 0.5);
        EXPECT_DOUBLE_EQ(loaded->GetColumnProportion(1), ok ? -1.0 : 0.3) << "a refused archive changes nothing";
        EXPECT_DOUBLE_EQ(loaded->GetColumnProportion(2), ok ? 0.25 : 0.5);
    }
}

}  // namespace
