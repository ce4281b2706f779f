/*
 * Keeps a CImageList's pictures as pixmaps of one size. Create fixes that size and empties the
 * list, Add cuts a wider picture into columns of the image width and scales each piece to the
 * size, and the mask overload first makes one colour transparent. Lookups by index answer a null
 * pixmap or icon for any index out of range.
 */
#include "widgets/ImageList.h"

#include <QBitmap>
#include <QColor>
#include <QImage>

namespace {

QPixmap WithTransparentColour(const QPixmap& picture, COLORREF mask) {
    const QColor colour(static_cast<int>(GetRValue(mask)), static_cast<int>(GetGValue(mask)),
                        static_cast<int>(GetBValue(mask)));
    QPixmap result = picture;
    // Pixels exactly matching the mask colour become transparent; every other pixel keeps its own
    // alpha.
    result.setMask(picture.createMaskFromColor(colour, Qt::MaskInColor));
    return result;
}

}  // namespace

bool CImageList::Create(int cx, int cy, UINT /*flags*/, int /*initial*/, int /*grow*/) {
    if (cx <= 0 || cy <= 0)
        return false;
    m_size = QSize(cx, cy);
    m_images.clear();
    return true;
}

bool CImageList::Create(const QPixmap& strip, int cx, int /*grow*/, COLORREF mask) {
    // The strip's height becomes the image height, so the pieces Add cuts never need scaling when
    // the strip width is a multiple of cx.
    if (strip.isNull() || !Create(cx, strip.height(), ILC_MASK, 0, 0))
        return false;
    return Add(strip, mask) >= 0;
}

int CImageList::Add(const QPixmap& picture) {
    if (!IsCreated() || picture.isNull())
        return -1;
    const int first = GetImageCount();
    // Add needs IsCreated, so the width is above 0 here. Integer division drops a leftover part: a
    // 50-wide strip with 16-wide images gives 3 images and loses the last 2 columns.
    const int count = picture.width() > m_size.width() ? picture.width() / m_size.width() : 1;
    for (int i = 0; i < count; ++i) {
        QPixmap image = picture.width() > m_size.width()
                            ? picture.copy(i * m_size.width(), 0, m_size.width(), picture.height())
                            : picture;
        // A narrow picture, or a piece of other height, is stretched to the list size without
        // keeping its aspect ratio.
        if (image.size() != m_size)
            image = image.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_images.push_back(image);
    }
    return first;
}

int CImageList::Add(const QPixmap& picture, COLORREF mask) {
    if (picture.isNull())
        return -1;
    return Add(WithTransparentColour(picture, mask));
}

bool CImageList::Remove(int i) {
    // Clearing with -1 keeps the size, so the list stays created; DeleteImageList also resets the
    // size, and Add then fails until Create runs again.
    if (i == -1) {
        m_images.clear();
        return true;
    }
    if (i < 0 || i >= GetImageCount())
        return false;
    m_images.erase(m_images.begin() + i);
    return true;
}

bool CImageList::DeleteImageList() {
    const bool had = IsCreated();
    m_images.clear();
    m_size = QSize();
    return had;
}

QPixmap CImageList::GetImage(int i) const {
    if (i < 0 || i >= GetImageCount())
        return {};
    return m_images[static_cast<size_t>(i)];
}

QIcon CImageList::GetIcon(int i) const {
    const QPixmap image = GetImage(i);
    return image.isNull() ? QIcon() : QIcon(image);
}
