// CSXButton: the push button with a picture. It draws itself (owner draw): a push
// frame, an icon or a bitmap beside or without its text, placed automatically or at
// explicit positions, a pushed and a disabled look, an optional black default-button
// frame and an optional coloured triangle in the top-left corner.
//
// Layout (ComputeSXButtonLayout, a pure function of sizes and settings):
//   - Automatic mode (the default): the image sits at the image offset (4) from the
//     left edge when the button has text, else centred; the text starts at text
//     offset (8) + image width + image offset, plus half of the room left right of
//     the text (never negative); without an image the text is centred. Both are
//     centred vertically, the text one pixel higher.
//   - Explicit mode (SetImagePos/SetTextPos): the positions given, -1 in a
//     coordinate meaning centred in the client area (a centred text again one pixel
//     higher).
//   - Pressed shifts image and text one pixel right and down.
//   - The focus rectangle is inset by the smaller of a quarter of the smaller side
//     and 3 pixels.
//
// Pictures: SetIcon/SetBitmap/SetMaskedBitmap take a picture, or a resource ID that
// names the Qt resource ":/icon/<id>" or ":/bitmap/<id>". A masked bitmap shows the
// button-face colour where it has the transparent colour, and white there in its
// disabled-look copy. The setters answer false (changing nothing) for a missing or
// empty picture.
//
// Every paint is a full redraw (ODA_DRAWENTIRE): the focus rectangle is drawn while
// the button is enabled and has the focus.
#pragma once

#include "platform/base/Types.h"
#include "platform/profile/WindowPlacement.h"  // POINT
#include "platform/ui/UiTypes.h"
#include "widgets/ComboBox.h"  // DRAWITEMSTRUCT, ODA_*, ODS_*

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>

constexpr UINT ODT_BUTTON = 4;

struct SXButtonLayoutInput {
    QSize client;            // the item rectangle's size
    bool hasImage = false;
    QSize image;             // the image size
    bool hasText = false;
    QSize text;              // the text's extent in the button's font
    bool automatic = true;
    int imageOffset = 4;
    int textOffset = 8;
    POINT imagePos;          // explicit mode; -1 = centred
    POINT textPos;
    bool pressed = false;
};

struct SXButtonLayout {
    QPoint image;  // top-left of the image
    QPoint text;   // top-left of the text
    QRect focus;   // the focus rectangle
};

SXButtonLayout ComputeSXButtonLayout(const SXButtonLayoutInput& in);

class CSXButton : public QPushButton {
    Q_OBJECT
public:
    explicit CSXButton(QWidget* parent = nullptr);
    ~CSXButton() override;

    bool SetIcon(UINT iconId, int width, int height);
    bool SetIcon(const QIcon& icon, int width, int height);
    bool SetBitmap(UINT bitmapId, int width, int height);
    bool SetBitmap(const QPixmap& bitmap, int width, int height);
    bool SetMaskedBitmap(UINT bitmapId, int width, int height, COLORREF transparent);
    bool SetMaskedBitmap(const QPixmap& bitmap, int width, int height, COLORREF transparent);
    bool SetBitmapCommon(const QPixmap& bitmap, int width, int height, COLORREF transparent, bool useMask);

    void SetColorTab(COLORREF color);
    // Automatic mode on; the previous offset.
    int SetImageOffset(int pixels);
    int SetTextOffset(int pixels);
    // Explicit mode on; the previous position.
    POINT SetImagePos(POINT pos);
    POINT SetTextPos(POINT pos);
    // Replaces -1 coordinates by the centred value for an object of that size.
    void CheckPointForCentering(POINT& point, int width, int height) const;
    // Makes this the dialog's default button (or not); the previous flag.
    bool SetDefaultButton(bool on = true);
    bool HasImage() const { return !m_icon.isNull() || !m_bitmap.isNull(); }
    void Redraw() { update(); }

    // The copies a bitmap setter made (null when an icon or nothing is set).
    const QPixmap& GetBitmap() const { return m_bitmap; }
    const QPixmap& GetDisabledBitmap() const { return m_disabledBitmap; }

    virtual void DrawItem(DRAWITEMSTRUCT* dis);
    // Room for the picture beside the text, as the automatic layout places them.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    POINT m_imagePos;
    POINT m_textPos;
    int m_imageOffset = 4;
    int m_textOffset = 8;
    bool m_bAutomatic = true;
    QIcon m_icon;
    QPixmap m_bitmap;
    QPixmap m_disabledBitmap;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    bool m_bColorTab = false;
    COLORREF m_colorTab = 0;
    bool m_bDefault = false;
    UINT m_lastAction = 0;
    UINT m_lastState = 0;
};
