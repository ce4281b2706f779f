// MvcViewport: a view of a model. It is an observer attached to its model and a
// visual part, and it draws into a Qt widget: a widget class inherits MvcViewport
// next to QWidget (or a scroll area) and hands the widget over with SetWidget. For a
// scroll area that is the area's viewport() widget, where painting and mouse input
// happen.
//
// SetModel detaches from the previous model and attaches to the new one; GetModel is
// null again when the model is destroyed first. The default OnModelNotify repaints
// the whole widget, which is the right answer to a null command.
//
// Input: while a controller is set, the widget's mouse, wheel and key events go to
// the controller first (through an event filter on the widget); an event the
// controller reports as handled does not reach the widget's own handlers. The
// viewport and its controller do not own each other; each clears the other's link
// to it when destroyed. The widget may be destroyed before or after the viewport.
#pragma once

#include "platform/mvc/MvcDefObserver.h"
#include "platform/mvc/MvcVisualPart.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class MvcController;
class QObject;

class MvcViewport : public MvcDefObserver, public MvcVisualPart {
public:
    explicit MvcViewport(QWidget* widget = nullptr);
    ~MvcViewport() override;

    void SetWidget(QWidget* widget);
    QWidget* GetWidget() const { return m_widget.data(); }

    virtual void SetModel(MvcModel* model);
    MvcModel* GetModel() const { return m_model; }

    // Not owned. Setting a controller tells it its viewport; null removes it.
    void SetController(MvcController* controller);
    MvcController* GetController() const { return m_controller; }

    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override;

    // Schedule a repaint of the whole widget, or of a rectangle of it.
    void Invalidate();
    void InvalidateRect(const QRect& rect);

protected:
    void OnModelDestroyed(MvcModel* model) override;

private:
    friend class MvcController;
    class EventRouter;

    void InstallRouter();
    void RemoveRouter();

    QPointer<QWidget> m_widget;
    MvcModel* m_model = nullptr;
    MvcController* m_controller = nullptr;
    std::unique_ptr<EventRouter> m_router;
};
