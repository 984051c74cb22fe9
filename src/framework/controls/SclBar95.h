// TScrollBar95: a scroll-bar control with a page size; its scroll steps clamp to [Min, Max]
// and go through SetParams, which fires OnChange. It has no OnScroll.
#pragma once

#include <cstdint>

#include "framework/controls/StdCtrls.h"

extern const TClass TScrollBar95Class;

class TScrollBar95 : public TScrollBar {
public:
    explicit TScrollBar95(TComponent* owner) : TScrollBar(owner) {}
    const TClass* ClassType() const override { return &TScrollBar95Class; }

    std::int32_t PageSize() const { return pageSize_; }
    // Stores the page size and applies it to the window (SIF_PAGE, redrawn).
    void SetPageSize(std::int32_t value);

protected:
    void ControlProc(TMessage& message) override;

private:
    void ApplyPage();
    void Step(WORD code);
    std::int32_t pageSize_ = 18;
};

void RegisterScrollBar95();
