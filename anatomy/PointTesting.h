// What the session model and the anatomy view need of each other's side for point
// testing, as ports: the session model asks the protocol model for the point a
// trace is stored on; the anatomy view asks the session model whether point testing
// is on, and observes it for the redraw (CRedrawImageCmd) that follows a switch. A
// program without a session (the editors) gives the view none.
#pragma once

#include <string>

class MvcModel;

// The protocol model as the end of a probe trace sees it.
class ITestPointSource {
public:
    virtual ~ITestPointSource() = default;
    // The current point's identifier and name; false when there is none.
    virtual bool GetCurrentPoint(long& pointId, std::string& name) const = 0;
};

// The session model as the anatomy view sees it.
class IPointTestingState {
public:
    virtual ~IPointTestingState() = default;
    virtual bool IsPointTestingOn() const = 0;
    // The model to observe for the switch's announcement.
    virtual MvcModel* GetPointTestingModel() = 0;
};
