/*
 * Keeps the one installed item-dialogs pointer, which GetItemDialogs reads and SetItemDialogs
 * swaps.
 */
#include "store/item/ItemDialogs.h"

#include <utility>

namespace {

// Null until SetItemDialogs runs; it is not owned here.
IItemDialogs* g_installed = nullptr;

}  // namespace

IItemDialogs* GetItemDialogs() {
    return g_installed;
}

IItemDialogs* SetItemDialogs(IItemDialogs* dialogs) {
    return std::exchange(g_installed, dialogs);
}
