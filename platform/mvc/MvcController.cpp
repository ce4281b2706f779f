// Event dispatch of MvcController.
#include "platform/mvc/MvcController.h"

#include "platform/mvc/MvcViewport.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

MvcController::MvcController() = default;

// Hands the viewport a null controller before this one goes, so the viewport is not left pointing
// at it.
MvcController::~MvcController() {
    if (m_viewport != nullptr) {
        m_viewport->SetController(nullptr);
    }
}

MvcModel* MvcController::GetModel() const {
    return m_viewport != nullptr ? m_viewport->GetModel() : nullptr;
}

// Each event type is paired with its Qt event class for the cast. Any other type, such as paint or
// resize, returns false and is left to the widget.
bool MvcController::HandleEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return OnMousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return OnMouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick:
        return OnMouseDoubleClick(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return OnMouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::Wheel:
        return OnWheel(static_cast<QWheelEvent*>(event));
    case QEvent::KeyPress:
        return OnKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return OnKeyRelease(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

// Every default returns false, so an event whose handler a subclass does not override still
// reaches the widget.
bool MvcController::OnMousePress(QMouseEvent* /*event*/) { return false; }
bool MvcController::OnMouseRelease(QMouseEvent* /*event*/) { return false; }
bool MvcController::OnMouseDoubleClick(QMouseEvent* /*event*/) { return false; }
bool MvcController::OnMouseMove(QMouseEvent* /*event*/) { return false; }
bool MvcController::OnWheel(QWheelEvent* /*event*/) { return false; }
bool MvcController::OnKeyPress(QKeyEvent* /*event*/) { return false; }
bool MvcController::OnKeyRelease(QKeyEvent* /*event*/) { return false; }
