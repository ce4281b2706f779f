// Test programs that reach the item dialogs through the item store (the export and
// import of the item model, the new-item wizard of the item database) install
// them as the program does at its start.
#include "store/itemdlg/ItemStoreDialogs.h"

#include <gtest/gtest.h>

namespace {

class ItemStoreDialogsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallItemStoreDialogs(); }
    void TearDown() override { SetItemDialogs(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ItemStoreDialogsEnvironment);

}  // namespace
