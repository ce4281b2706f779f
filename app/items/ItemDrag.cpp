#include "app/items/ItemDrag.h"

#include "app/items/HoldTrayList.h"
#include "app/items/ItemDisplayModel.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

std::vector<std::string> SelectedTexts(const CItemDisplayModel& model) {
    std::vector<std::string> texts;
    for (const auto& entry : model.GetDisplayItemSet())
        if (entry->IsSelected() && entry->m_nKind == CTraceDisplayItem::kItem)
            texts.push_back(entry->m_strText);
    return texts;
}

}  // namespace

QMimeData* MakeDisplayItemsMimeData(const CItemDisplayModel& model) {
    QByteArray lines;
    for (const std::string& text : SelectedTexts(model))
        lines += QByteArray::fromStdString(text) + '\n';
    auto* data = new QMimeData;
    data->setData(kDisplayItemsMimeType, lines);
    return data;
}

CDisplayItemDragSource::CDisplayItemDragSource(QWidget* view, CItemDisplayModel& model,
                                               std::function<QPoint(QPoint)> toGrid)
    : QObject(view), m_pView(view), m_model(model), m_toGrid(std::move(toGrid)) {
    view->installEventFilter(this);
}

bool CDisplayItemDragSource::CanDragFrom(QPoint viewPoint) const {
    const QPoint p = m_toGrid(viewPoint);
    for (const auto& entry : m_model.GetDisplayItemSet())
        if (entry->m_bVisible && entry->HitTest(p.x(), p.y()))
            return entry->m_nKind == CTraceDisplayItem::kItem && entry->IsSelected();
    return false;
}

bool CDisplayItemDragSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_pView)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_bPressed = mouse->button() == Qt::LeftButton;
        m_pressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_bPressed && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_bPressed = false;
            // Decided now, after the view's own handling of the press.
            if (CanDragFrom(m_pressPos)) {
                StartDrag();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_bPressed = false;
        break;
    default:
        break;
    }
    return false;
}

void CDisplayItemDragSource::StartDrag() {
    const std::vector<std::string> texts = SelectedTexts(m_model);
    if (texts.empty())
        return;
    // The image: the selected texts one under the other.
    const QFontMetrics metrics(m_pView->font());
    int width = 1;
    for (const std::string& text : texts)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(text)));
    width = std::min(width, std::max(1, m_pView->width()));
    QPixmap image(width, metrics.height() * static_cast<int>(std::min<std::size_t>(texts.size(), 20)));
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(m_pView->font());
        int y = 0;
        for (std::size_t i = 0; i < texts.size() && i < 20; ++i, y += metrics.height())
            painter.drawText(QRect(0, y, width, metrics.height()), Qt::AlignLeft, QString::fromStdString(texts[i]));
    }
    auto* drag = new QDrag(m_pView);
    drag->setMimeData(MakeDisplayItemsMimeData(m_model));
    drag->setPixmap(image);
    drag->exec(Qt::CopyAction);
}
