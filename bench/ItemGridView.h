// The item grid's view in the item benches: 1280 by 900 with a 16-unit font (54
// rows, 5 columns a page), laying the grid out whenever the model redraws it.
#pragma once

#include "app/items/ItemDisplayModel.h"

class BenchItemGridView : public IItemGridView {
public:
    explicit BenchItemGridView(CItemDisplayModel& model) : m_model(model) { m_model.SetGridView(this); }
    ~BenchItemGridView() override { m_model.SetGridView(nullptr); }
    BenchItemGridView(const BenchItemGridView&) = delete;
    BenchItemGridView& operator=(const BenchItemGridView&) = delete;
    void Redraw() override { m_model.LayoutDisplayItems(1280, 900, 1280, 900, {16, 8}); }

private:
    CItemDisplayModel& m_model;
};
