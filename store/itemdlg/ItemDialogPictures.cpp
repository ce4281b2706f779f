/*
 * Draws the item dialogs' bitmaps and icons with QPainter instead of loading image files. Each
 * bitmap is a strip of 16-pixel cells. The strip is first filled with its mask colour, which marks
 * the pixels left undrawn, and each image is then drawn at x = cell × 16. LoadItemBitmap and
 * LoadItemIcon map resource IDs to the drawing functions and give a null picture for any other ID.
 */
#include "store/itemdlg/ItemDialogPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// Image i of a strip starts at x = i × 16; the star of cell 5, for example, is drawn from x = 80.
constexpr int kCell = 16;

// Only the red, green and blue parts of the COLORREF are used, so the colour is opaque.
QColor FromColorRef(COLORREF c) {
    return QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c)));
}

// A strip is cells × 16 pixels wide and 16 high: seven cells give 112 × 16. Pixels not drawn keep
// the mask colour.
QPixmap Strip(int cells, COLORREF background) {
    QPixmap strip(cells * kCell, kCell);
    strip.fill(FromColorRef(background));
    return strip;
}

// The body is 13 × 9 at y 4 with a tab above it; an open folder adds a lighter flap drawn over the
// body's lower part.
void Folder(QPainter& p, int x, bool open) {
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(x + 1, 4, 13, 9);
    p.drawRect(x + 1, 2, 5, 2);
    if (open) {
        p.setBrush(QColor(255, 230, 140));
        p.drawPolygon(QPolygonF({QPointF(x + 3, 7), QPointF(x + 15, 7), QPointF(x + 13, 13), QPointF(x + 1, 13)}));
    }
}

// The page's ruled lines are 2 pixels apart, starting at y + 4: four lines lie at y + 4, 6, 8 and
// 10. A count of 0 draws a blank page.
void Page(QPainter& p, int x, int y, int lines) {
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(x + 3, y + 1, 9, 13);
    p.setPen(QColor(0, 0, 160));
    for (int i = 0; i < lines; ++i)
        p.drawLine(x + 5, y + 4 + 2 * i, x + 10, y + 4 + 2 * i);
}

void Dot(QPainter& p, int x, const QColor& colour) {
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawEllipse(QRectF(x + 4, 4, 8, 8));
}

void Star(QPainter& p, int x) {
    QPolygonF star;
    // Ten points alternate between radius 7 and radius 3, starting straight up (−π/2) and stepping
    // π/5, or 36°, around (x + 8, 8.5).
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 7.0 : 3.0;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(x + 8 + r * std::cos(a), 8.5 + r * std::sin(a));
    }
    p.setPen(QColor(128, 96, 0));
    p.setBrush(QColor(255, 220, 0));
    p.drawPolygon(star);
}

void Heart(QPainter& p, int x) {
    // The curves stay within their control points, x + 4 to x + 19. ShortcutTreeNodes passes x =
    // 77, which places the heart inside cell 5 (80 to 95).
    QPainterPath heart;
    heart.moveTo(x + 11.5, 15);
    heart.cubicTo(x + 4, 10.5, x + 6.5, 5, x + 9.25, 7.5);
    heart.cubicTo(x + 10.5, 8.5, x + 11.5, 9.5, x + 11.5, 9.5);
    heart.cubicTo(x + 11.5, 9.5, x + 12.5, 8.5, x + 13.75, 7.5);
    heart.cubicTo(x + 16.5, 5, x + 19, 10.5, x + 11.5, 15);
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(224, 0, 32));
    p.drawPath(heart);
}

// Images 0 to 4 of the item trees: folders, a page, an attribute, a state.
void CommonTreeNodes(QPainter& p) {
    // Cells 0 to 4 are shared, so an image index means the same picture in both tree strips.
    Folder(p, 0 * kCell, false);
    Folder(p, 1 * kCell, true);
    Page(p, 2 * kCell, 0, 4);
    Folder(p, 3 * kCell, false);
    Dot(p, 4 * kCell, QColor(0, 64, 224));
}

QPixmap TreeNodes() {
    // Seven cells: images 5 and 6 appear only in this strip.
    QPixmap strip = Strip(7, kItemTreeMask);
    QPainter p(&strip);
    CommonTreeNodes(p);
    Star(p, 5 * kCell);
    Dot(p, 6 * kCell, QColor(160, 160, 160));
    return strip;
}

QPixmap ShortcutTreeNodes() {
    QPixmap strip = Strip(6, kItemShortcutTreeMask);
    QPainter p(&strip);
    CommonTreeNodes(p);
    Folder(p, 5 * kCell, false);
    // The heart is drawn after the folder and so lies over it.
    Heart(p, 5 * kCell - 3);
    return strip;
}

QPixmap HoldTray() {
    QPixmap picture = Strip(1, kHoldTraysMask);
    QPainter p(&picture);
    // Three vials standing in a shallow tray.
    const QColor liquid[] = {QColor(0, 128, 224), QColor(0, 176, 80), QColor(224, 128, 0)};
    for (int i = 0; i < 3; ++i) {
        // The vials stand at x 3, 7 and 11, each 2 pixels wide, with liquid in their lower half.
        const int x = 3 + 4 * i;
        p.setPen(QColor(64, 64, 64));
        p.setBrush(Qt::white);
        p.drawRect(x, 2, 2, 9);
        p.fillRect(x + 1, 6, 1, 5, liquid[i]);
    }
    p.setPen(QColor(96, 64, 0));
    p.setBrush(QColor(200, 150, 60));
    // The tray is drawn last, so its band from y 9 to 14 covers the bottoms of the vials.
    p.drawPolygon(QPolygonF({QPointF(0, 9), QPointF(15, 9), QPointF(13, 14), QPointF(2, 14)}));
    return picture;
}

QPixmap CheckBoxes() {
    // This strip uses a red mask. The loop starts at 1, so cell 0 stays blank (no check box).
    QPixmap strip = Strip(3, kItemTreeStatesMask);
    QPainter p(&strip);
    for (int i = 1; i <= 2; ++i) {
        const int x = i * kCell;
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(x + 2, 2, 11, 11);
        // Only cell 2 gets the check mark; cell 1 is an empty box.
        if (i == 2) {
            p.setPen(QPen(Qt::black, 2));
            p.drawPolyline(QPolygonF({QPointF(x + 4, 7), QPointF(x + 7, 10), QPointF(x + 11, 4)}));
        }
    }
    return strip;
}

QPixmap Loudspeaker() {
    QPixmap picture = Strip(1, kAudioMask);
    QPainter p(&picture);
    p.setPen(Qt::black);
    p.setBrush(QColor(64, 64, 64));
    p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(5, 6), QPointF(9, 2), QPointF(9, 14), QPointF(5, 10),
                             QPointF(2, 10)}));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree: both arcs run from −60° to +60°, the sound waves to
    // the right of the cone.
    p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(7, 2, 8, 12), -60 * 16, 120 * 16);
    return picture;
}

QPixmap OpenFolder() {
    QPixmap picture = Strip(1, kBrowseMask);
    QPainter p(&picture);
    Folder(p, 0, true);
    return picture;
}

QPixmap IconPicture(UINT id) {
    // Icons are 32 × 32 on transparency rather than a mask colour; scaling by 2 lets the 16-unit
    // drawing code fill them.
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.scale(2.0, 2.0);
    // The pages are drawn back to front, so the ruled page at x −2 ends on top.
    if (id == IDI_ITEM_EDIT) {
        Page(p, 2, 1, 0);
        Page(p, 0, 0, 0);
        Page(p, -2, 1, 5);
    } else {
        Page(p, 0, 0, 5);
    }
    return picture;
}

}  // namespace

QPixmap LoadItemBitmap(UINT id) {
    switch (id) {
    case IDB_ITEM_TREE: return TreeNodes();
    case IDB_ITEM_SHORTCUT_TREE: return ShortcutTreeNodes();
    case IDB_HOLD_TRAYS: return HoldTray();
    case IDB_ITEM_TREE_STATES: return CheckBoxes();
    case IDB_AUDIO: return Loudspeaker();
    case IDB_BROWSE: return OpenFolder();
    // Any other ID gives a null pixmap.
    default: return {};
    }
}

QIcon LoadItemIcon(UINT id) {
    // Only the two item icons are drawn; any other ID gives a null icon.
    if (id != IDI_ITEM_VIEW && id != IDI_ITEM_EDIT)
        return {};
    return QIcon(IconPicture(id));
}
