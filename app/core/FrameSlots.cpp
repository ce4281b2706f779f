#include "app/core/FrameSlots.h"

#include <QWidget>

// A dynamic_cast gives null for any window that is not a CFrameSlots.
CFrameSlots* FrameSlotsOf(QWidget* window) { return dynamic_cast<CFrameSlots*>(window); }
