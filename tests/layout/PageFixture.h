// A page for box layout tests: one section block holding one column with its main-text area.
#pragma once

#include "LayoutFixture.h"
#include "layout/Boxes.h"

namespace layout_test {

class PageTest : public LayoutTest {
protected:
    PageTest() {
        using namespace layout;
        InstallBoxHooks();
        page_ = NewLayoutPage(*doc_);
        page_->Bounds = RECT{0, 0, 12240, 15840};
        page_->Limit = 15840;
        section_ = AddLayoutBox(*page_, BoxKind::Box);
        section_->BoxFlags = BoxFlag::SectionBlock;
        column_ = AddLayoutBox(*section_, BoxKind::Box);
        column_->BoxFlags = BoxFlag::Column;
        column_->Bounds = RECT{0, 0, 9000, 0};
        area_ = GetPageArea(column_, AreaKind::Main);
    }
    ~PageTest() override {
        layout::ReleaseLayoutBox(page_);
        // Pooled boxes would outlive the fixture's document otherwise.
        layout::TrimBoxPools();
    }
    // Lines of paragraph p placed anywhere.
    int Placed(int p) {
        model::TPar& par = *doc_->Paragraph(p);
        int n = 0;
        for (int i = 0; i < par.LineCount(); ++i)
            n += Line(par, i).Box != nullptr;
        return n;
    }

    layout::TPage* page_;
    layout::TBox* section_;
    layout::TBox* column_;
    layout::TBox* area_;
};

}  // namespace layout_test
