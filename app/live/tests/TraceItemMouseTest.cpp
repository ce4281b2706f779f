// The live chart's item side on the offscreen platform: clicks on the grid by the
// selection they meet, the hover and its clearing, the speed-test caption, and the
// "&Items" popup with its commands going to the view or to the main window.
#include "app/session/tests/SessionModelFixture.h"

#include "anatomy/TestKeys.h"
#include "app/items/ItemDisplayModel.h"
#include "app/items/ItemDrag.h"
#include "app/live/TraceItemListView.h"
#include "app/session/SessionModel.h"
#include "platform/mvc/MvcDefObserver.h"
#include "store/session/HoldTray.h"
#include "testing/EventWaits.h"
#include "testing/Waits.h"
#include "widgets/CmdUI.h"
#include "widgets/SysColor.h"

#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

namespace {

// The main window as the popup's owner: it handles Select All.
class OwnerWindow : public QWidget, public CCmdTarget {
public:
    OwnerWindow() {
        MapCommand(40034, [this] { ++selectAll; });
        MapUpdateCommandUI(40034, [this](CCmdUI* ui) { ui->Enable(selectAllEnabled); });
    }
    int selectAll = 0;
    bool selectAllEnabled = true;
};

class ItemChart : public CTraceItemListView {
public:
    using CTraceItemListView::CTraceItemListView;
    bool cursorInside = true;

protected:
    bool IsCursorInside() const override { return cursorInside; }
};

class ItemMouseTest : public apptest::SessionModelTest {
protected:
    void SetUp() override {
        SessionModelTest::SetUp();
        Model().m_nTestMode = kItemTestMode;
        CGraphDisplaySettings& s = Model().m_MainTraceSettings;
        s.m_crBkgnd = RGB(255, 255, 255);
        s.m_crLabel = RGB(0, 0, 0);
        s.m_crItemNormal = RGB(0, 0, 255);
        s.m_crItemSelected = RGB(255, 0, 0);
        s.m_crItemHover = RGB(0, 255, 0);
        s.m_bShowGrid = 0;
        s.m_bShowLabel = 0;
        for (int i = 0; i < 4; ++i) {
            owned.push_back(std::make_unique<CItem>());
            owned.back()->m_IID = 100 + i;
            owned.back()->m_ItemName = "Item " + std::to_string(i);
            list.push_back(owned.back().get());
        }
        view = new ItemChart(&owner, Model(), &items);
        owner.resize(800, 600);
        view->resize(800, 600);
        ASSERT_TRUE(items.LoadDisplayItems(&list));
        items.DeselectAll();
    }
    void TearDown() override {
        delete view;
        SessionModelTest::TearDown();
    }

    // The client point in the middle of entry `index`.
    QPoint At(int index) const {
        const CItemBounds& b = items.GetDisplayItemSet().Get(index)->m_bounds;
        const CTraceItemListView::Geometry g = view->GetGeometry();
        return {g.chart.left() + (b.left + b.right) / 2, g.chart.top() + g.chart.height() - (b.top + b.bottom) / 2};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, buttons, keys);
        QApplication::sendEvent(view, &event);
    }
    void Click(QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, at, keys);
        Mouse(QEvent::MouseButtonRelease, at, keys);
        ASSERT_TRUE(tovtest::PassPostedEvents());   // the posted item-click message
    }
    // Selected entry indexes: "0,2"; "-" for none.
    std::string Selected() const {
        std::string text;
        const CDisplayItemSet& set = items.GetDisplayItemSet();
        for (int i = 0; i < set.GetCount(); ++i)
            if (set.Get(i)->IsSelected())
                text += (text.empty() ? "" : ",") + std::to_string(i);
        return text.empty() ? "-" : text;
    }
    QAction* Entry(QMenu* menu, UINT id) {
        for (QAction* action : menu->actions())
            if (!action->menu() && action->data().toUInt() == id && action->data().isValid())
                return action;
        return nullptr;
    }

    OwnerWindow owner;
    CItemDisplayModel items;
    ItemChart* view = nullptr;
    std::vector<std::unique_ptr<CItem>> owned;
    std::vector<CItem*> list;
};

TEST_F(ItemMouseTest, APressClicksByTheSelectionItMeets) {
    struct Case {
        const char* what;
        std::vector<int> selectedBefore;
        int entry;   // -1: off every entry
        Qt::KeyboardModifiers keys;
        const char* selectedAfter;
    };
    const Case cases[] = {
        {"nothing selected: a click", {}, 1, Qt::NoModifier, "1"},
        {"another selected: only this one", {0}, 1, Qt::NoModifier, "1"},
        {"on a selected one: only this one, at the release", {0, 1}, 1, Qt::NoModifier, "1"},
        {"Ctrl: toggles this one", {0, 1}, 1, Qt::ControlModifier, "0"},
        {"Ctrl: adds this one", {0}, 2, Qt::ControlModifier, "0,2"},
        {"off the entries: nothing", {0}, -1, Qt::NoModifier, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.DeselectAll();
        for (int i : c.selectedBefore)
            items.GetDisplayItemSet().Get(i)->SetState(CTraceDisplayItem::kSelected, 0);
        Click(c.entry < 0 ? QPoint(view->width() - 2, 2) : At(c.entry), c.keys);
        EXPECT_EQ(Selected(), c.selectedAfter);
    }
    // The clicked item is current; the speed test steps from it.
    items.DeselectAll();
    Click(At(2));
    EXPECT_EQ(items.GetTestItemId(), 102);
    EXPECT_EQ(items.GetSpeedtestMode(), CItemDisplayModel::kModeSingle);
    items.NextItem();
    EXPECT_EQ(items.GetTestItemId(), 103);

    // A press anywhere shows hidden selections again, in any test mode.
    items.ToggleHideSelections();
    Model().m_nTestMode = 0;
    Click(QPoint(view->width() - 2, 2));
    EXPECT_FALSE(items.GetHideSelections());
}

// A press on an item entry and a move past the drag distance start the drag of the
// selected entries, even when the moves arrive with the press, ahead of the press's
// posted click (as a quick hand gives them under X11). The drag names the entries
// and shows their texts on the transparent green mask, held where they were taken.
TEST_F(ItemMouseTest, APressAndAMoveStartTheDragOfTheSelectedEntries) {
    struct Drag {
        std::vector<DisplayEntryRef> entries;
        QImage image;
        QPoint hotSpot;
    };
    std::vector<Drag> drags;
    SetDisplayItemDragRunner([&](QDrag& drag) {
        drags.push_back({ReadDisplayItemsMimeData(drag.mimeData()), drag.pixmap().toImage(), drag.hotSpot()});
        return Qt::CopyAction;
    });
    struct Case {
        const char* what;
        std::vector<int> selectedBefore;
        int entry;   // -1: off every entry
        Qt::KeyboardModifiers keys;
        int distance;   // of the move from the press
        std::vector<int> dragged;   // none: no drag
    };
    const int far = QApplication::startDragDistance() + 4;
    const Case cases[] = {
        {"nothing selected", {}, 1, Qt::NoModifier, far, {1}},
        {"another selected", {0}, 2, Qt::NoModifier, far, {2}},
        {"on a selected one", {0, 2}, 2, Qt::NoModifier, far, {0, 2}},
        {"Ctrl adds this one", {0}, 3, Qt::ControlModifier, far, {0, 3}},
        {"a move within the drag distance", {}, 1, Qt::NoModifier, 2, {}},
        {"off every entry", {0}, -1, Qt::NoModifier, far, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drags.clear();
        items.DeselectAll();
        for (int i : c.selectedBefore)
            items.GetDisplayItemSet().Get(i)->SetState(CTraceDisplayItem::kSelected, 0);
        const QPoint press = c.entry < 0 ? QPoint(view->width() - 2, 2) : At(c.entry);
        Mouse(QEvent::MouseButtonPress, press, c.keys);
        // No event loop between: the posted click has not run yet.
        Mouse(QEvent::MouseMove, press + QPoint(c.distance / 2, c.distance - c.distance / 2), c.keys);
        Mouse(QEvent::MouseMove, press + QPoint(c.distance, c.distance), c.keys);
        ASSERT_TRUE(tovtest::PassPostedEvents());
        if (c.dragged.empty()) {
            EXPECT_TRUE(drags.empty());
            Mouse(QEvent::MouseButtonRelease, press, c.keys);
            ASSERT_TRUE(tovtest::PassPostedEvents());
            continue;
        }
        ASSERT_EQ(drags.size(), 1u);
        std::vector<DisplayEntryRef> expected;
        for (int i : c.dragged)
            expected.push_back({i, "Item " + std::to_string(i)});
        EXPECT_EQ(drags[0].entries, expected);
        // The image covers the dragged entries' places; the cursor holds it at the press.
        QRect area;
        for (int i : c.dragged)
            area |= view->ToClientRect(items.GetDisplayItemSet().Get(i)->m_bounds);
        EXPECT_EQ(drags[0].image.size(), area.size());
        EXPECT_EQ(drags[0].hotSpot, press - area.topLeft());
        int opaque = 0;
        int green = 0;
        for (int y = 0; y < drags[0].image.height(); ++y)
            for (int x = 0; x < drags[0].image.width(); ++x) {
                const QRgb pixel = drags[0].image.pixel(x, y);
                opaque += qAlpha(pixel) == 255;
                green += qAlpha(pixel) != 0 && (pixel & 0xFFFFFF) == kDragMaskColor;
            }
        EXPECT_GT(opaque, 20) << "the texts";
        EXPECT_LT(opaque, drags[0].image.width() * drags[0].image.height() / 2) << "the mask is transparent";
        EXPECT_EQ(green, 0) << "no pixel of the mask colour shows";
        // The drag ate the release: the selection stays what was dragged.
        std::string selected;
        for (int i : c.dragged)
            selected += (selected.empty() ? "" : ",") + std::to_string(i);
        EXPECT_EQ(Selected(), selected);
    }
    // Outside item testing nothing drags.
    Model().m_nTestMode = 0;
    drags.clear();
    Mouse(QEvent::MouseButtonPress, At(1));
    Mouse(QEvent::MouseMove, At(1) + QPoint(far, far));
    ASSERT_TRUE(tovtest::PassPostedEvents());
    EXPECT_TRUE(drags.empty());
    SetDisplayItemDragRunner(nullptr);
}

TEST_F(ItemMouseTest, TheHoverFollowsTheMouseAndGoesWhenTheCursorLeaves) {
    view->GetBackingImage();
    Mouse(QEvent::MouseMove, At(1), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(items.GetHoveredItem(), items.GetDisplayItemSet().Get(1));
    EXPECT_TRUE(view->IsHoverTimerActive());

    // The timer keeps the mark while the cursor is inside and clears it outside.
    view->cursorInside = false;
    EXPECT_TRUE(tovtest::WaitUntil([&] { return items.GetHoveredItem() == nullptr; }));
    EXPECT_FALSE(view->IsHoverTimerActive());

    Mouse(QEvent::MouseMove, At(2), Qt::NoModifier, Qt::NoButton);
    ASSERT_NE(items.GetHoveredItem(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_EQ(items.GetHoveredItem(), nullptr);
    EXPECT_FALSE(items.GetDisplayItemSet().Get(2)->IsHovered());
}

TEST_F(ItemMouseTest, ANewTraceRepaintsTheChartWithTheItemsOverIt) {
    // Pixels of the normal item colour inside entry 0's place on the chart.
    const auto itemPixels = [&] {
        const QImage image = view->GetBackingImage();
        const CItemBounds& b = items.GetDisplayItemSet().Get(0)->m_bounds;
        const QRect chart = view->GetGeometry().chart;
        const QRect place(chart.left() + b.left, chart.top() + chart.height() - b.top, b.right - b.left,
                          b.top - b.bottom);
        int n = 0;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                n += image.pixel(x, y) == ToQColor(RGB(0, 0, 255)).rgb();
        return n;
    };
    ASSERT_GT(itemPixels(), 20);
    // The probe touches the skin: the chart's background is laid anew, and the items
    // under test are drawn over it again.
    view->DrawReading(0, 0, RC_TRACE_START);
    EXPECT_GT(itemPixels(), 20);
}

TEST_F(ItemMouseTest, TheCaptionNamesTheSpeedTestMode) {
    const struct {
        int mode;
        const char* caption;
    } cases[] = {{0, ""},
                 {1, "Speedtest mode: page"},
                 {2, "Speedtest mode: column"},
                 {4, "Speedtest mode: segment"},
                 {16, "Speedtest mode: single"},
                 {3, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CTraceItemListView::SpeedtestCaption(c.mode), c.caption) << c.mode;

    // Written in the label colour at the chart's top right.
    const QRect corner = view->GetGeometry().chart;
    const QRect box(corner.right() - 250, corner.top(), 250, 20);
    const auto labelPixels = [&] {
        const QImage image = view->GetBackingImage();
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                n += image.pixel(x, y) == ToQColor(RGB(0, 0, 0)).rgb();
        return n;
    };
    items.SetSpeedtestMode(CItemDisplayModel::kModeNone);
    view->Redraw();
    EXPECT_EQ(labelPixels(), 0);
    items.SetSpeedtestMode(CItemDisplayModel::kModeSegment);
    view->Redraw();
    EXPECT_GT(labelPixels(), 20);
}

TEST_F(ItemMouseTest, ThePopupsCommandsGoToTheViewThenToTheMainWindow) {
    QMenu* menu = view->GetItemsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "&Items");
    view->UpdateItemsMenu();
    ASSERT_NE(Entry(menu, 40034), nullptr);
    EXPECT_TRUE(Entry(menu, 40034)->isEnabled());
    EXPECT_FALSE(Entry(menu, 40085)->isEnabled()) << "no handler in the main window";
    Entry(menu, 40034)->trigger();
    EXPECT_EQ(owner.selectAll, 1) << "the owner's handler";
    owner.selectAllEnabled = false;
    view->UpdateItemsMenu();
    EXPECT_FALSE(Entry(menu, 40034)->isEnabled());

    // 1234 and 1235: the next and previous column of the speed test.
    std::vector<CItem*> many;
    for (int i = 0; i < 3 * items.GetRowsPerColumn(); ++i)
        many.push_back(list[static_cast<std::size_t>(i) % list.size()]);
    ASSERT_TRUE(items.LoadDisplayItems(&many));
    ASSERT_GE(items.GetColumnCount(), 2);
    items.SetSpeedtestMode(CItemDisplayModel::kModeColumn);
    view->UpdateItemsMenu();
    ASSERT_TRUE(Entry(menu, CTraceItemListView::ID_NEXT_COLUMN)->isEnabled());
    Entry(menu, CTraceItemListView::ID_NEXT_COLUMN)->trigger();
    EXPECT_EQ(items.GetCurrentColumn(), 1);
    Entry(menu, CTraceItemListView::ID_PREVIOUS_COLUMN)->trigger();
    EXPECT_EQ(items.GetCurrentColumn(), 0);
}

TEST_F(ItemMouseTest, TheHoldTraySubmenusListTheSessionsTraysAtMostAHundred) {
    for (int i = 0; i < 101; ++i) {
        auto* tray = new CHoldTray;
        tray->m_DisplayName = "Tray " + std::to_string(i);
        Model().m_pHoldTrayList->AddTail(tray);
    }
    ItemChart fresh(&owner, Model(), &items);
    QMenu* copySelected = nullptr;
    QMenu* copyAll = nullptr;
    for (QAction* action : fresh.GetItemsMenu()->actions()) {
        if (action->text() == "&Copy Selected to Hold Tray")
            copySelected = action->menu();
        if (action->text() == "Co&py All to Hold Tray")
            copyAll = action->menu();
    }
    ASSERT_NE(copySelected, nullptr);
    ASSERT_NE(copyAll, nullptr);
    ASSERT_EQ(copySelected->actions().size(), 100);
    ASSERT_EQ(copyAll->actions().size(), 100);
    POSITION pos = Model().m_pHoldTrayList->GetHeadPosition();
    for (int n = 0; n < 100; ++n) {
        const CHoldTray* tray = Model().m_pHoldTrayList->GetNext(pos);
        EXPECT_EQ(copySelected->actions()[n]->text().toStdString(), tray->m_DisplayName);
        EXPECT_EQ(copySelected->actions()[n]->data().toUInt(), 10000u + n);
        EXPECT_EQ(copyAll->actions()[n]->data().toUInt(), 10100u + n);
    }
}

}  // namespace
