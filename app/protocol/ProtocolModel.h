// The protocol model and the anatomy view are shared with the editors (anatomy/).
#pragma once

#include "anatomy/ProtocolModel.h"
