// Viewports on Qt widgets: the model link, the controller link and input routing,
// with the widget, viewport, controller and model destroyed in every order.
#include "platform/mvc/MvcController.h"
#include "platform/mvc/MvcModel.h"
#include "platform/mvc/MvcViewport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A widget that is its own viewport, the way views are built.
class View : public QWidget, public MvcViewport {
public:
    // Passing this makes the view its own viewport widget. The log is shared with the controller,
    // so a test sees the order in which both handled an event.
    explicit View(Log& log) : MvcViewport(this), m_log(log) {}

    // Logs before forwarding to the base, so the log counts exactly the model notifications that
    // reached this view.
    void OnModelNotify(MvcModel* model, MvcCommand* cmd) override {
        m_log.push_back("notify");
        MvcViewport::OnModelNotify(model, cmd);
    }

protected:
    // These entries appear only when an event gets past the controller to the widget's own
    // handler.
    void mousePressEvent(QMouseEvent*) override { m_log.push_back("widget press"); }
    void keyPressEvent(QKeyEvent*) override { m_log.push_back("widget key"); }

private:
    Log& m_log;
};

// The same with the viewport base first: the widget part dies before the viewport.
class ViewportFirst : public MvcViewport, public QWidget {
public:
    // The QWidget base is built after MvcViewport, so the widget is attached in the body, once
    // both bases exist.
    ViewportFirst() : MvcViewport(nullptr) { SetWidget(this); }
};

class Recording : public MvcController {
public:
    explicit Recording(Log& log) : m_log(log) {}
    // Each handler logs, then returns consume, which the tests use to decide whether the widget
    // also gets the event.
    bool OnMousePress(QMouseEvent* e) override {
        m_log.push_back("press " + std::to_string(e->position().toPoint().x()));
        return consume;
    }
    bool OnMouseMove(QMouseEvent*) override { m_log.push_back("move"); return consume; }
    bool OnKeyPress(QKeyEvent* e) override {
        m_log.push_back("key " + std::to_string(e->key()));
        return consume;
    }
    // Public so a test can switch it between events.
    bool consume = true;

private:
    Log& m_log;
};

// sendEvent delivers synchronously, so the log holds the result as soon as Press returns. The x
// coordinate shows which press was logged.
void Press(QWidget* w, int x) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, 1), QPointF(x, 1), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(MvcViewportLinks, SetModelMovesTheAttachment) {
    Log log;
    View view(log);
    MvcModel one;
    MvcModel two;
    view.SetModel(&one);
    EXPECT_TRUE(one.IsAttached(&view));
    // Setting the same model again must not attach the view twice, so the count stays 1.
    view.SetModel(&one);
    EXPECT_EQ(one.GetObserverCount(), 1u);
    view.SetModel(&two);
    EXPECT_FALSE(one.IsAttached(&view));
    EXPECT_TRUE(two.IsAttached(&view));
    // Both models notify, but only one "notify" is logged: the view was detached from the first.
    one.NotifyObservers(nullptr, nullptr);
    two.NotifyObservers(nullptr, nullptr);
    EXPECT_EQ(log, (Log{"notify"}));
    view.SetModel(nullptr);
    EXPECT_EQ(two.GetObserverCount(), 0u);
}

TEST(MvcViewportLinks, ModelAndViewMayGoInEitherOrder) {
    Log log;
    auto model = std::make_unique<MvcModel>();
    auto view = std::make_unique<View>(log);
    view->SetModel(model.get());
    // The model dies first, and the view's model pointer must become null rather than dangle.
    model.reset();
    EXPECT_EQ(view->GetModel(), nullptr);
    view->SetModel(nullptr);   // nothing left to detach from

    model = std::make_unique<MvcModel>();
    view->SetModel(model.get());
    // The view dies first and must detach itself, so the notify below reaches no freed observer.
    view.reset();
    EXPECT_EQ(model->GetObserverCount(), 0u);
    model->NotifyObservers(nullptr, nullptr);
}

TEST(MvcViewportLinks, ControllerSeesInputFirst) {
    Log log;
    View view(log);
    Recording controller(log);
    view.SetController(&controller);
    EXPECT_EQ(controller.GetViewport(), &view);

    MvcModel model;
    view.SetModel(&model);
    EXPECT_EQ(controller.GetModel(), &model);

    Press(&view, 5);
    Key(&view, Qt::Key_A);
    // With consume false, each event goes to the controller and then to the widget, giving the
    // pairs in the expected log.
    controller.consume = false;   // unhandled input reaches the widget too
    Press(&view, 6);
    Key(&view, Qt::Key_B);
    EXPECT_EQ(log, (Log{"press 5", "key " + std::to_string(Qt::Key_A), "press 6", "widget press",
                        "key " + std::to_string(Qt::Key_B), "widget key"}));

    log.clear();
    // Clearing the controller unlinks it on both sides, and input then goes straight to the
    // widget.
    view.SetController(nullptr);
    EXPECT_EQ(controller.GetViewport(), nullptr);
    Press(&view, 7);
    EXPECT_EQ(log, (Log{"widget press"}));
}

TEST(MvcViewportLinks, ControllerMovesBetweenViewports) {
    Log log;
    View first(log);
    View second(log);
    Recording controller(log);
    first.SetController(&controller);
    // Attaching the controller to a second viewport detaches it from the first, so press 1 reaches
    // only the first widget.
    second.SetController(&controller);
    EXPECT_EQ(first.GetController(), nullptr);
    EXPECT_EQ(controller.GetViewport(), &second);
    Press(&first, 1);
    Press(&second, 2);
    EXPECT_EQ(log, (Log{"widget press", "press 2"}));
}

TEST(MvcViewportLinks, LinksSurviveAnyDestructionOrder) {
    Log log;
    {   // controller first
        View view(log);
        auto controller = std::make_unique<Recording>(log);
        view.SetController(controller.get());
        // Once the controller is destroyed, the press below must not call it; only "widget press"
        // is logged.
        controller.reset();
        EXPECT_EQ(view.GetController(), nullptr);
        Press(&view, 1);
    }
    {   // viewport first
        Recording controller(log);
        {
            View view(log);
            view.SetController(&controller);
        }
        EXPECT_EQ(controller.GetViewport(), nullptr);
        EXPECT_EQ(controller.GetModel(), nullptr);
    }
    {   // widget part destroyed before the viewport part
        Recording controller(log);
        MvcModel model;
        {
            // Bases are destroyed in reverse order, so this object's QWidget part goes before its
            // MvcViewport part. The controller and model links must still be undone.
            ViewportFirst view;
            view.SetController(&controller);
            view.SetModel(&model);
        }
        EXPECT_EQ(controller.GetViewport(), nullptr);
        EXPECT_EQ(model.GetObserverCount(), 0u);
    }
    {   // a separate widget deleted under a living viewport
        // A viewport with no widget of its own. When its separate widget is deleted, GetWidget
        // returns null, and Invalidate and InvalidateRect must cope with having no widget.
        MvcViewport viewport;
        auto widget = std::make_unique<QWidget>();
        viewport.SetWidget(widget.get());
        Recording controller(log);
        viewport.SetController(&controller);
        widget.reset();
        EXPECT_EQ(viewport.GetWidget(), nullptr);
        viewport.Invalidate();
        viewport.InvalidateRect(QRect(0, 0, 4, 4));
    }
}

}  // namespace
