// A session model and an item display model on item and session databases of the
// test's own, connected as the program connects them: the trays and the undo
// history through the session model, and the session's clearing with its save
// question (and its refusal while the probe is on the skin) for the favourites'
// merges.
#pragma once

#include "app/items/ItemDisplayModel.h"
#include "app/session/tests/SessionSaveFixture.h"
#include "platform/base/Result.h"
#include "store/item/tests/ItemFixture.h"
#include "testing/DatabaseFixture.h"
#include "testing/ScriptedPrompter.h"
#include "widgets/ListCtrl.h"

#include <memory>
#include <string>
#include <vector>

namespace apptest {

class ItemSessionTest : public SaveSessionTest {
protected:
    void SetUp() override {
        SaveSessionTest::SetUp();
        MakeItems(AppFile("item.mdb"), 30);
        OpenModel();
        items = OpenItems(AppFile("item.mdb"));
    }
    void TearDown() override {
        items.reset();
        SaveSessionTest::TearDown();
    }

    static void MakeItems(const std::string& path, int count) {
        itemfixture::ItemFixtureOptions options;
        options.items = count;
        ASSERT_EQ(itemfixture::MakeItemDatabase(path, options), S_OK);
    }

    // An item display model on the file, connected to the session model.
    std::unique_ptr<CItemDisplayModel> OpenItems(const std::string& path) {
        auto model = std::make_unique<CItemDisplayModel>();
        {
            tovtest::ScriptedPrompter prompts;
            EXPECT_TRUE(model->InitModel(path));
        }
        model->SetHoldTraySession(&Model());
        CItemDisplayLinks links;
        links.clearSession = [this] { return Model().ClearSession(1) == 1; };
        links.refuseDuringContact = [this] { return Model().RefuseDuringProbeContact(); };
        model->SetLinks(links);
        return model;
    }

    static std::vector<std::string> Rows(const CListCtrl& list, int column = 0) {
        std::vector<std::string> rows;
        for (int row = 0; row < list.GetItemCount(); ++row)
            rows.push_back(list.GetItemText(row, column));
        return rows;
    }

    static int RowOf(const CListCtrl& list, const std::string& text) {
        for (int row = 0; row < list.GetItemCount(); ++row)
            if (list.GetItemText(row, 0) == text)
                return row;
        return -1;
    }

    static void Select(CListCtrl& list, const std::vector<int>& rows) { list.SetSelectedRows(rows); }

    std::string Name(long iid) const { return itemfixture::GeneratedItemName(static_cast<int>(iid)); }

    std::unique_ptr<CItemDisplayModel> items;
};

}  // namespace apptest
