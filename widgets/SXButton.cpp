// The owner-drawn picture button: layout as a pure function, drawing in DrawItem.
#include "widgets/SXButton.h"

#include "widgets/SysColor.h"

#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <utility>

namespace {

// Integer offset that centres `size` in `room`, truncating toward zero. For example, room 25 and
// size 10 give 7, and a size larger than the room gives a negative offset, so the object overhangs
// both sides.
int Centred(int room, int size) { return (room - size) / 2; }

// Builds the resource path from kind and number, e.g. kind "bitmap" and id 130 give
// ":/bitmap/130". A resource that does not exist yields a null pixmap, which the setters reject.
QPixmap ResourcePicture(const char* kind, UINT id) {
    return QPixmap(QStringLiteral(":/%1/%2").arg(QLatin1String(kind)).arg(id));
}

}  // namespace

// Worked case, automatic with image and text: client 100x24, image 16x16, text 40x14, offsets 4
// and 8. The image goes to (4, 4). Text x is 8+16+4 = 28, plus max(0, (100-28-40)/2) = 16, giving
// 44; text y is (24-14)/2 - 1 = 4. The focus inset is min(6, 3) = 3.
SXButtonLayout ComputeSXButtonLayout(const SXButtonLayoutInput& in) {
    const int w = in.client.width();
    const int h = in.client.height();
    SXButtonLayout out;

    if (in.hasImage) {
        if (in.automatic) {
            // With text beside it, the image's x is the image offset itself; alone it is centred
            // horizontally.
            out.image.setX(in.hasText ? in.imageOffset : Centred(w, in.image.width()));
            out.image.setY(Centred(h, in.image.height()));
        } else {
            out.image.setX(in.imagePos.x == -1 ? Centred(w, in.image.width()) : in.imagePos.x);
            out.image.setY(in.imagePos.y == -1 ? Centred(h, in.image.height()) : in.imagePos.y);
        }
    }

    if (in.hasText) {
        int x = 0;
        int y = 0;
        bool centredY = false;
        if (in.automatic) {
            if (in.hasImage) {
                x = in.textOffset + in.image.width() + in.imageOffset;
                // The max stops a text wider than the remaining room from being pulled left over
                // the image.
                x += std::max(0, (w - x - in.text.width()) / 2);
            } else {
                x = Centred(w, in.text.width());
            }
            centredY = true;
        } else {
            x = in.textPos.x == -1 ? Centred(w, in.text.width()) : in.textPos.x;
            // In explicit mode a y other than -1 is used as given, with no one-pixel lift.
            centredY = in.textPos.y == -1;
            y = in.textPos.y;
        }
        if (centredY)
            y = Centred(h, in.text.height()) - 1;
        out.text = QPoint(x, y);
    }

    // The shift applies to both points even when the image or text is absent, which is harmless
    // because DrawItem then skips drawing that part.
    if (in.pressed) {
        out.image += QPoint(1, 1);
        out.text += QPoint(1, 1);
    }

    // The inset is capped at 3, e.g. a 10x8 button gets min(8/4, 3) = 2.
    const int inset = std::min(std::min(w, h) / 4, 3);
    out.focus = QRect(0, 0, w, h).adjusted(inset, inset, -inset, -inset);
    return out;
}

CSXButton::CSXButton(QWidget* parent) : QPushButton(parent) {
    // The -1 sentinels make both positions centred in explicit mode until SetImagePos or
    // SetTextPos sets them.
    m_imagePos.x = m_imagePos.y = -1;
    m_textPos.x = m_textPos.y = -1;
}

CSXButton::~CSXButton() = default;

bool CSXButton::SetIcon(UINT iconId, int width, int height) {
    return SetIcon(QIcon(ResourcePicture("icon", iconId)), width, height);
}

bool CSXButton::SetIcon(const QIcon& icon, int width, int height) {
    // An icon that cannot produce a pixmap at the requested size is refused before any member
    // changes.
    if (icon.isNull() || icon.pixmap(QSize(width, height)).isNull())
        return false;
    m_icon = icon;
    m_imageWidth = width;
    m_imageHeight = height;
    // Clearing the bitmaps makes the icon the only picture, which DrawItem would prefer anyway.
    m_bitmap = QPixmap();
    m_disabledBitmap = QPixmap();
    Redraw();
    return true;
}

bool CSXButton::SetBitmap(UINT bitmapId, int width, int height) {
    return SetBitmapCommon(ResourcePicture("bitmap", bitmapId), width, height, 0, false);
}

bool CSXButton::SetBitmap(const QPixmap& bitmap, int width, int height) {
    return SetBitmapCommon(bitmap, width, height, 0, false);
}

bool CSXButton::SetMaskedBitmap(UINT bitmapId, int width, int height, COLORREF transparent) {
    return SetBitmapCommon(ResourcePicture("bitmap", bitmapId), width, height, transparent, true);
}

bool CSXButton::SetMaskedBitmap(const QPixmap& bitmap, int width, int height, COLORREF transparent) {
    return SetBitmapCommon(bitmap, width, height, transparent, true);
}

bool CSXButton::SetBitmapCommon(const QPixmap& bitmap, int width, int height, COLORREF transparent,
                                bool useMask) {
    // Zero or negative target sizes are refused up front.
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return false;
    // Scaled without smoothing, so the transparent colour stays exact.
    QImage normal = bitmap.toImage()
                        .convertToFormat(QImage::Format_RGB32)
                        .scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The disabled copy is taken before masking, so every pixel except the transparent-key ones is
    // identical in both images.
    QImage disabled = normal;
    if (normal.isNull())
        return false;
    if (useMask) {
        const QRgb key = ToQColor(transparent).rgb();
        const QRgb face = ToQColor(GetSysColor(COLOR_BTNFACE)).rgb();
        const QRgb white = qRgb(255, 255, 255);
        for (int y = 0; y < normal.height(); ++y) {
            auto* n = reinterpret_cast<QRgb*>(normal.scanLine(y));
            auto* d = reinterpret_cast<QRgb*>(disabled.scanLine(y));
            for (int x = 0; x < normal.width(); ++x) {
                // Only the low 24 RGB bits are compared, so the alpha byte of either colour never
                // prevents a match.
                if ((n[x] & 0xFFFFFFu) == (key & 0xFFFFFFu)) {
                    n[x] = face;
                    d[x] = white;
                }
            }
        }
    }
    QPixmap normalCopy = QPixmap::fromImage(normal);
    QPixmap disabledCopy = QPixmap::fromImage(disabled);
    if (normalCopy.isNull() || disabledCopy.isNull())
        return false;
    // Members change only after both pixmaps converted successfully, so a failure keeps the
    // previous picture on the button.
    m_bitmap = normalCopy;
    m_disabledBitmap = disabledCopy;
    // The icon is cleared because DrawItem draws an icon in preference to a bitmap.
    m_icon = QIcon();
    m_imageWidth = width;
    m_imageHeight = height;
    Redraw();
    return true;
}

void CSXButton::SetColorTab(COLORREF color) {
    m_bColorTab = true;
    m_colorTab = color;
    Redraw();
}

int CSXButton::SetImageOffset(int pixels) {
    m_bAutomatic = true;
    // Any offset setter switches back to automatic layout and returns the old offset.
    return std::exchange(m_imageOffset, pixels);
}

int CSXButton::SetTextOffset(int pixels) {
    m_bAutomatic = true;
    return std::exchange(m_textOffset, pixels);
}

POINT CSXButton::SetImagePos(POINT pos) {
    // Setting one position switches to explicit mode; the other position keeps its value, by
    // default -1, meaning centred.
    m_bAutomatic = false;
    return std::exchange(m_imagePos, pos);
}

POINT CSXButton::SetTextPos(POINT pos) {
    m_bAutomatic = false;
    return std::exchange(m_textPos, pos);
}

void CSXButton::CheckPointForCentering(POINT& point, int width, int height) const {
    // Centres against the widget's current size, e.g. width 100 and object width 20 give x 40.
    if (point.x == -1)
        point.x = Centred(this->width(), width);
    if (point.y == -1)
        point.y = Centred(this->height(), height);
}

bool CSXButton::SetDefaultButton(bool on) {
    // Qt's default-button mechanism of the dialog stands in for DM_SETDEFID.
    setDefault(on);
    const bool previous = std::exchange(m_bDefault, on);
    Redraw();
    return previous;
}

void CSXButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = ODA_DRAWENTIRE;
    // Maps the widget's pressed, enabled and focus state onto owner-draw flags, so an override of
    // the virtual DrawItem sees the same inputs as a message-driven owner-draw handler.
    dis.itemState = (isDown() ? ODS_SELECTED : 0u) | (isEnabled() ? 0u : ODS_DISABLED) |
                    (hasFocus() ? ODS_FOCUS : 0u);
    dis.hwndItem = this;
    dis.hDC = &painter;
    dis.rcItem.right = width();
    dis.rcItem.bottom = height();
    DrawItem(&dis);
}

void CSXButton::DrawItem(DRAWITEMSTRUCT* dis) {
    QPainter* p = dis->hDC;
    const QRect item(dis->rcItem.left, dis->rcItem.top, dis->rcItem.right - dis->rcItem.left,
                     dis->rcItem.bottom - dis->rcItem.top);
    const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
    const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
    // A focus-only action skips frame, tab, picture and text and draws just the focus rectangle.
    const bool focusOnly = dis->itemAction == ODA_FOCUS;

    const QString label = text();
    const QFontMetrics metrics(font());
    SXButtonLayoutInput in;
    in.client = item.size();
    in.hasImage = HasImage();
    in.image = QSize(m_imageWidth, m_imageHeight);
    in.hasText = !label.isEmpty();
    in.text = metrics.size(Qt::TextShowMnemonic, label);
    in.automatic = m_bAutomatic;
    in.imageOffset = m_imageOffset;
    in.textOffset = m_textOffset;
    in.imagePos = m_imagePos;
    in.textPos = m_textPos;
    in.pressed = pressed;
    const SXButtonLayout layout = ComputeSXButtonLayout(in);

    if (!focusOnly) {
        QRect frame = item;
        // The default frame is a one-pixel black outline, and the bevel is then drawn one pixel
        // inside it.
        if (m_bDefault) {
            p->setPen(Qt::black);
            p->setBrush(Qt::NoBrush);
            p->drawRect(item.adjusted(0, 0, -1, -1));
            frame.adjust(1, 1, -1, -1);
        }
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = frame;
        option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, p, this);

        if (m_bColorTab) {
            p->setPen(ToQColor(m_colorTab));
            // Eight rows, row i spanning 8 - i pixels (8 at the top, 1 at the bottom), form a
            // triangle inside the frame's top-left corner.
            for (int i = 0; i < 8; ++i) {
                const int y = frame.top() + 1 + i;
                p->drawLine(frame.left() + 1, y, frame.left() + 1 + (8 - i) - 1, y);
            }
        }

        const QPoint at = item.topLeft();
        if (!m_icon.isNull()) {
            // An icon supplies its own disabled rendering through QIcon::Disabled.
            const QPixmap picture = m_icon.pixmap(in.image, disabled ? QIcon::Disabled : QIcon::Normal);
            p->drawPixmap(QRect(at + layout.image, in.image), picture);
        } else if (!m_bitmap.isNull()) {
            QPixmap picture = m_bitmap;
            // A disabled bitmap draws the disabled copy, whose key pixels are white, after the
            // style greys it.
            if (disabled) {
                QStyleOption opt;
                opt.initFrom(this);
                picture = style()->generatedIconPixmap(QIcon::Disabled, m_disabledBitmap, &opt);
            }
            p->drawPixmap(QRect(at + layout.image, in.image), picture);
        }

        if (in.hasText) {
            p->setFont(font());
            p->setPen(palette().color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
            p->drawText(QRect(at + layout.text, in.text), Qt::TextShowMnemonic, label);
        }
    }

    // The focus rectangle is checked on every action, including focus-only, but never on a
    // disabled button.
    if (!disabled && (dis->itemState & ODS_FOCUS) != 0) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = layout.focus.translated(item.topLeft());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, this);
    }
    // The last action and state are recorded after drawing and are not read in this file.
    m_lastAction = dis->itemAction;
    m_lastState = dis->itemState;
}

QSize CSXButton::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    // Text and picture side by side get extra width for the picture and both offsets, e.g. image
    // 16 with offsets 4 and 8 add 28 pixels to Qt's hint.
    if (HasImage() && !text().isEmpty())
        size.rwidth() += m_imageWidth + m_imageOffset + m_textOffset;
    return size;
}
