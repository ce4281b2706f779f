// MvcController: the input side of a viewport. The viewport passes each mouse,
// wheel and key event of its widget to HandleEvent, which calls the handler for the
// event's kind; a handler returns true when it consumed the event (the widget then
// does not see it). The default handlers consume nothing. A controller serves one
// viewport at a time (not owned; set by MvcViewport::SetController).
#pragma once

class MvcModel;
class MvcViewport;
class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class MvcController {
public:
    MvcController();
    virtual ~MvcController();

    MvcController(const MvcController&) = delete;
    MvcController& operator=(const MvcController&) = delete;

    MvcViewport* GetViewport() const { return m_viewport; }
    // The viewport's model, or null.
    MvcModel* GetModel() const;

    // Dispatches input events to the handlers below; other events are not handled.
    virtual bool HandleEvent(QEvent* event);

    virtual bool OnMousePress(QMouseEvent* event);
    virtual bool OnMouseRelease(QMouseEvent* event);
    virtual bool OnMouseDoubleClick(QMouseEvent* event);
    virtual bool OnMouseMove(QMouseEvent* event);
    virtual bool OnWheel(QWheelEvent* event);
    virtual bool OnKeyPress(QKeyEvent* event);
    virtual bool OnKeyRelease(QKeyEvent* event);

private:
    friend class MvcViewport;
    MvcViewport* m_viewport = nullptr;
};
