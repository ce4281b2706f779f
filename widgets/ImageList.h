// CImageList: a list of equally sized pictures that tree and list controls draw by
// index. A picture wider than the list's image width is cut into as many images as
// fit (a bitmap strip); pixels of a mask colour become transparent.
//
// Contract: indices are 0-based and stable until an image is removed. A control that
// is given the list only borrows it: the list must outlive its use, and pictures
// added later show at the next repaint. Create must be called before Add.
#pragma once

#include "platform/base/Types.h"
#include "platform/ui/UiTypes.h"  // COLORREF

#include <QIcon>
#include <QPixmap>
#include <QSize>

#include <vector>

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // An empty list of cx x cy images. `flags`, `initial` and `grow` are the
    // framework's allocation hints and change nothing here. False for a size <= 0.
    bool Create(int cx, int cy, UINT flags, int initial, int grow);
    // A list cut from a strip: images cx wide and as high as the strip, `mask` transparent.
    bool Create(const QPixmap& strip, int cx, int grow, COLORREF mask);

    // Adds the picture (cut into several when it is a strip); returns the index of
    // the first image added, or -1 when the list was not created or the picture is empty.
    int Add(const QPixmap& picture);
    int Add(const QPixmap& picture, COLORREF mask);
    // Removes image i, or every image for -1.
    bool Remove(int i);
    bool DeleteImageList();

    bool IsCreated() const { return m_size.isValid() && !m_size.isEmpty(); }
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    QSize GetImageSize() const { return m_size; }
    // The image, or a null picture for an index out of range.
    QPixmap GetImage(int i) const;
    QIcon GetIcon(int i) const;

private:
    QSize m_size;
    std::vector<QPixmap> m_images;
};
