// Visual parts: things with a place on a viewport. A visual part has an origin and a
// size in the logical units of the viewport that shows it; its bounds are the
// rectangle they span (right and bottom exclusive, so a point on the right or bottom
// edge is outside). Draw paints the part with a painter the viewport prepared.
//
//   MvcVisualPart       origin, size, bounds, hit test, Draw (does nothing).
//   MvcVisualComponent  a visual part meant to be one element among many (the
//                       entries of a grid); it adds nothing but the name.
//   MvcLogicalPart      a visual part with its own logical origin, a virtual size
//                       (the extent of what it draws, which may exceed its size) and
//                       the viewport that shows it (not owned).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;
class MvcViewport;

class MvcVisualPart {
public:
    MvcVisualPart() = default;
    virtual ~MvcVisualPart();

    MvcVisualPart(const MvcVisualPart&) = default;
    MvcVisualPart& operator=(const MvcVisualPart&) = default;

    virtual void SetOrigin(int x, int y);
    QPoint GetOrigin() const { return m_origin; }
    virtual void SetSize(int cx, int cy);
    QSize GetSize() const { return m_size; }

    virtual QRect GetBounds() const;
    // Origin and size from a rectangle.
    virtual void SetBounds(const QRect& bounds);
    // Whether pt lies inside the bounds.
    virtual bool PtInBounds(const QPoint& pt) const;

    virtual void Draw(QPainter* painter);

private:
    QPoint m_origin;
    QSize m_size{0, 0};
};

class MvcVisualComponent : public MvcVisualPart {
public:
    ~MvcVisualComponent() override;
};

class MvcLogicalPart : public MvcVisualPart {
public:
    ~MvcLogicalPart() override;

    virtual void SetLogOrigin(int x, int y);
    QPoint GetLogOrigin() const { return m_logOrigin; }

    // 0 by 0 until set.
    virtual void SetVirtualSize(int cx, int cy);
    virtual QSize GetVirtualSize() const;

    void SetViewport(MvcViewport* viewport) { m_viewport = viewport; }
    MvcViewport* GetViewport() const { return m_viewport; }

private:
    QPoint m_logOrigin;
    QSize m_virtualSize{0, 0};
    MvcViewport* m_viewport = nullptr;
};
