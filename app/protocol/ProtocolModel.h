// The protocol model and the anatomy view are shared with the editors (app/anatomy).
#pragma once

#include "app/anatomy/ProtocolModel.h"
