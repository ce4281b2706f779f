// Geometry of visual and logical parts.
#include "platform/mvc/MvcVisualPart.h"

MvcVisualPart::~MvcVisualPart() = default;

void MvcVisualPart::SetOrigin(int x, int y) { m_origin = QPoint(x, y); }

void MvcVisualPart::SetSize(int cx, int cy) { m_size = QSize(cx, cy); }

// A QRect built from a point and a size ends at origin plus size minus one, so a width or height
// of 0 gives an empty rectangle that contains no point.
QRect MvcVisualPart::GetBounds() const { return QRect(m_origin, m_size); }

// Goes through the virtual setters, so a derived part that overrides SetOrigin or SetSize also
// sees bounds set here.
void MvcVisualPart::SetBounds(const QRect& bounds) {
    SetOrigin(bounds.x(), bounds.y());
    SetSize(bounds.width(), bounds.height());
}

bool MvcVisualPart::PtInBounds(const QPoint& pt) const { return GetBounds().contains(pt); }

void MvcVisualPart::Draw(QPainter* /*painter*/) {}

MvcVisualComponent::~MvcVisualComponent() = default;

MvcLogicalPart::~MvcLogicalPart() = default;

void MvcLogicalPart::SetLogOrigin(int x, int y) { m_logOrigin = QPoint(x, y); }

void MvcLogicalPart::SetVirtualSize(int cx, int cy) { m_virtualSize = QSize(cx, cy); }

QSize MvcLogicalPart::GetVirtualSize() const { return m_virtualSize; }
