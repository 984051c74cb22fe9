// An owner-drawn tree: named nodes with expand and collapse boxes, one selected node with the
// path to it in bold, drawn as hyperlink text in a THyperBox and scrolled with two
// TScrollBarEx. It follows the chrome colours and sizes its own height to its rows, up to the
// MaxHeight its owner allows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Controls.h"

class THyperBox;
class TScrollBarEx;
struct THyperBoxHLink;

extern const TClass TTreeViewExClass;

// A node; its children are owned and freed with it, kept in the order they were added.
class TTreeNodeEx {
public:
    TTreeNodeEx() = default;
    TTreeNodeEx(TTreeNodeEx* parent, std::string text, std::int32_t id)
        : Parent(parent), Text(std::move(text)), Id(id) {}
    TTreeNodeEx(const TTreeNodeEx&) = delete;
    TTreeNodeEx& operator=(const TTreeNodeEx&) = delete;

    // Appends a child (ids are 0 or above; negative ones name the boxes).
    TTreeNodeEx* Add(const std::string& text, std::int32_t id);
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNodeEx* Child(int index) const { return children_[static_cast<std::size_t>(index)].get(); }
    void Clear() { children_.clear(); }
    // The node with the id in this node's subtree (the node itself excluded), or nil.
    TTreeNodeEx* FindNode(std::int32_t id);
    // Whether the node lies below this one.
    bool IsAncestorOf(const TTreeNodeEx* node) const;
    // Clears Collapsed of every ancestor.
    void ExpandAncestors();

    TTreeNodeEx* Parent = nullptr;
    std::string Text;  // UTF-8
    bool Collapsed = false;
    std::int32_t Id = 0;

private:
    std::vector<std::unique_ptr<TTreeNodeEx>> children_;
};

class TTreeViewEx : public TCustomControl {
public:
    explicit TTreeViewEx(TComponent* owner);
    ~TTreeViewEx() override;
    const TClass* ClassType() const override { return &TTreeViewExClass; }

    // Makes the hyperlink text from the nodes, lays it out, sizes the tree and places the bars.
    void Rebuild();
    void ScrollToNode(std::int32_t id);
    // The node's index among the rows shown, −1 when hidden in a collapsed branch or absent.
    int RowOf(std::int32_t id);
    TTreeNodeEx* Selected() { return Root.FindNode(SelectedId); }
    // What a click on a node (or, with box, on its expand or collapse box) does.
    void ClickNode(std::int32_t id, bool box, bool doubleClick = false);

    THyperBox* Box() const { return box_; }
    TScrollBarEx* HorzBar() const { return hbar_; }
    TScrollBarEx* VertBar() const { return vbar_; }
    int VisibleRows() const { return visible_; }

    TTreeNodeEx Root;
    std::int32_t SelectedId = -1;
    int MaxHeight = 300;
    // Keeps the whole height MaxHeight allows, however few rows there are, for a list that
    // stands in a dialog's area of its own rather than sizing itself to its rows.
    bool FillHeight = false;
    // The owner's variables that keep the scroll position; the tree's own when not given.
    int* TopLine = &topStore_;
    int* HOffset = &offsetStore_;
    std::function<void(TObject* sender, POINT click)> OnSelect;
    TNotifyEvent OnToggle;  // OnDblClick is the control's own

protected:
    void Paint(HDC dc) override;

private:
    void LinkClicked(THyperBoxHLink* link, POINT p, int kind);
    void Select(std::int32_t id, POINT p);
    std::u16string BuildText();

    THyperBox* box_ = nullptr;
    TScrollBarEx* hbar_ = nullptr;
    TScrollBarEx* vbar_ = nullptr;
    int topStore_ = 0;
    int offsetStore_ = 0;
    int visible_ = 0;
    bool building_ = false;
};

void RegisterTreeViewEx();
