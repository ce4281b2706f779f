// CItemDisplayModel: the main program's item model, the item database with what the
// item-testing windows display of it. For now it is the item model alone and
// displays nothing.
#pragma once

#include "store/item/ItemModel.h"

class CItemDisplayModel : public CItemModel {};
