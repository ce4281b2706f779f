// Model link, controller link and input routing of MvcViewport. The router is a
// plain QObject event filter on the widget; Qt drops a filter from its widget's
// list when the filter is destroyed, and m_widget turns null when the widget is.
#include "platform/mvc/MvcViewport.h"

#include "platform/mvc/MvcController.h"
#include "platform/mvc/MvcModel.h"

#include <QEvent>
#include <QObject>

class MvcViewport::EventRouter : public QObject {
public:
    explicit EventRouter(MvcViewport* viewport) : m_viewport(viewport) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        MvcController* controller = m_viewport->m_controller;
        if (controller == nullptr || watched != m_viewport->m_widget.data()) {
            return false;
        }
        return controller->HandleEvent(event);
    }

private:
    MvcViewport* m_viewport;
};

MvcViewport::MvcViewport(QWidget* widget) : m_router(std::make_unique<EventRouter>(this)) {
    SetWidget(widget);
}

MvcViewport::~MvcViewport() {
    SetController(nullptr);
    RemoveRouter();
    // The observer base detaches from the model.
}

void MvcViewport::SetWidget(QWidget* widget) {
    if (m_widget.data() == widget) {
        return;
    }
    RemoveRouter();
    m_widget = widget;
    InstallRouter();
}

void MvcViewport::InstallRouter() {
    if (QWidget* widget = m_widget.data()) {
        widget->installEventFilter(m_router.get());
    }
}

void MvcViewport::RemoveRouter() {
    if (QWidget* widget = m_widget.data()) {
        widget->removeEventFilter(m_router.get());
    }
}

void MvcViewport::SetModel(MvcModel* model) {
    if (model == m_model) {
        return;
    }
    if (m_model != nullptr) {
        m_model->DetachObserver(this);
    }
    m_model = model;
    if (m_model != nullptr) {
        m_model->AttachObserver(this);
    }
}

void MvcViewport::OnModelDestroyed(MvcModel* model) {
    if (model == m_model) {
        m_model = nullptr;
    }
}

void MvcViewport::SetController(MvcController* controller) {
    if (controller == m_controller) {
        return;
    }
    if (m_controller != nullptr) {
        m_controller->m_viewport = nullptr;
    }
    if (controller != nullptr && controller->m_viewport != nullptr) {
        controller->m_viewport->m_controller = nullptr;   // it served another viewport
    }
    m_controller = controller;
    if (controller != nullptr) {
        controller->m_viewport = this;
    }
}

void MvcViewport::OnModelNotify(MvcModel* /*model*/, MvcCommand* /*cmd*/) { Invalidate(); }

void MvcViewport::Invalidate() {
    if (QWidget* widget = m_widget.data()) {
        widget->update();
    }
}

void MvcViewport::InvalidateRect(const QRect& rect) {
    if (QWidget* widget = m_widget.data()) {
        widget->update(rect);
    }
}
