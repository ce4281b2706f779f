// Visual-part geometry and reference counting.
#include "platform/mvc/MvcVisualPart.h"
#include "platform/mvc/RefCountImpl_T.h"

#include <gtest/gtest.h>

namespace {

TEST(MvcVisualPartGeometry, BoundsSpanOriginAndSizeWithExclusiveEdges) {
    MvcVisualPart part;
    part.SetOrigin(10, 20);
    part.SetSize(100, 20);
    EXPECT_EQ(part.GetBounds(), QRect(10, 20, 100, 20));

    // QRect(10, 20, 100, 20) covers x 10 to 109 and y 20 to 39, so 110 and 40 lie just past the
    // right and bottom edges, and 9 and 19 just before the left and top.
    struct Case { QPoint pt; bool inside; };
    const Case cases[] = {
        {{10, 20}, true}, {{109, 39}, true}, {{110, 20}, false},
        {{10, 40}, false}, {{9, 25}, false}, {{50, 19}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(part.PtInBounds(c.pt), c.inside) << c.pt.x() << "," << c.pt.y();
    }

    part.SetBounds(QRect(QPoint(-5, -5), QSize(0, 0)));
    EXPECT_EQ(part.GetOrigin(), QPoint(-5, -5));
    EXPECT_FALSE(part.PtInBounds(QPoint(-5, -5)));   // an empty part is never hit
}

TEST(MvcLogicalPartGeometry, VirtualSizeIsItsOwnPair) {
    MvcLogicalPart part;
    part.SetSize(180, 12);
    // The virtual size starts at 0 by 0 and does not follow the size set just before.
    EXPECT_EQ(part.GetVirtualSize(), QSize(0, 0));
    part.SetVirtualSize(180, 100);
    EXPECT_EQ(part.GetVirtualSize(), QSize(180, 100));
    EXPECT_EQ(part.GetSize(), QSize(180, 12));
    EXPECT_EQ(part.GetViewport(), nullptr);
}

class Counted : public MvcVisualComponent {
public:
    // Built through RefCountImpl_T's inherited constructors; live rises here and falls in the
    // destructor, so the test can see the delete.
    Counted(int& live, int x) : m_live(live), value(x) { ++m_live; }
    ~Counted() override { --m_live; }

private:
    int& m_live;

public:
    int value;
};

TEST(MvcRefCount, StartsAtZeroAndDeletesOnTheLastRelease) {
    int live = 0;
    auto* item = new RefCountImpl_T<Counted>(live, 7);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(item->value, 7);
    EXPECT_EQ(item->GetRefCount(), 0u);
    EXPECT_EQ(item->AddRef(), 1u);
    EXPECT_EQ(item->AddRef(), 2u);
    EXPECT_EQ(item->Release(), 1u);
    EXPECT_EQ(live, 1);
    // The release that reaches 0 deletes the object, so live drops to 0 and item must not be used
    // afterwards.
    EXPECT_EQ(item->Release(), 0u);
    EXPECT_EQ(live, 0);
}

}  // namespace
