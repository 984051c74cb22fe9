// The owner-drawn tree: selection and toggling through its boxes, names that line up whether
// a node has children or not, clicks and double clicks on the selected node, the height it
// takes for its rows and scrolling a node into view.

#include "../AppFixture.h"

#include <vector>

#include "framework/controls/HyperBox.h"
#include "framework/controls/ScrollBarEx.h"
#include "framework/controls/TreeViewEx.h"
#include "framework/testing/DialogDriver.h"

namespace app_tests {
namespace {

class TreeViewExTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        tree = new TTreeViewEx(main);
        tree->SetParent(main);
        tree->SetBounds(0, 0, 250, 100);
        TTreeNodeEx* fruit = tree->Root.Add("Fruit", 1);
        fruit->Add("Apple", 2);
        fruit->Add("Pear", 3);
        tree->Root.Add("Figs", 4);  // same first letter as its sibling: their middles line up too
        tree->MaxHeight = 400;
        tree->OnSelect = [this](TObject*, POINT) { selects.push_back(tree->SelectedId); };
        tree->OnToggle = [this](TObject*) { ++toggles; };
        tree->OnDblClick = [this](TObject*) { ++doubles; };
        tree->Rebuild();
        tree->EnsureWindow();
        tree->Box()->EnsureWindow();
    }
    // A real click (or double click) on a node's name or on its box.
    void Click(std::int32_t id, bool box = false, bool twice = false) {
        POINT p{};
        ASSERT_TRUE(tree->Box()->LinkPoint(box ? ~id : id, p)) << id;
        HWND h = tree->Box()->Handle();
        LPARAM at = MAKELPARAM(p.x, p.y);
        SendMessageW(h, WM_MOUSEMOVE, 0, at);
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(h, WM_LBUTTONUP, 0, at);
        if (twice) {
            SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            SendMessageW(h, WM_LBUTTONUP, 0, at);
        }
        app->DrainMessages();
    }
    // The x where a node's name starts on its line.
    int NameX(std::int32_t id) {
        POINT p{};
        EXPECT_TRUE(tree->Box()->LinkPoint(id, p));
        return p.x;
    }

    TTreeViewEx* tree = nullptr;
    std::vector<int> selects;
    int toggles = 0;
    int doubles = 0;
};

TEST_F(TreeViewExTest, CollapsingTheParentOfTheSelectedNodeSelectsTheParent) {
    Click(3);
    EXPECT_EQ(selects, std::vector<int>{3});
    Click(1, true);
    EXPECT_EQ(tree->SelectedId, 1);
    EXPECT_TRUE(tree->Root.FindNode(1)->Collapsed);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(tree->RowOf(3), -1);
    EXPECT_EQ(tree->RowOf(4), 1);
    Click(1, true);
    EXPECT_EQ(tree->RowOf(3), 2);
}

TEST_F(TreeViewExTest, BoxesAndEmptyCellsKeepSiblingNamesInLine) {
    const std::u16string& text = tree->Box()->Text;
    EXPECT_NE(text.find(hyper::MakeLink(~1, std::u16string(1, hyper::Expand))), std::u16string::npos);
    EXPECT_EQ(NameX(1), NameX(4)) << "a node with children and a leaf";
    EXPECT_GT(NameX(2), NameX(1)) << "children are indented";
    tree->Root.FindNode(1)->Collapsed = true;
    tree->Rebuild();
    EXPECT_NE(tree->Box()->Text.find(hyper::MakeLink(~1, std::u16string(1, hyper::Collapse))), std::u16string::npos);
    EXPECT_EQ(NameX(1), NameX(4));
}

TEST_F(TreeViewExTest, ClickingTheSelectedNodeSelectsNothingAndADoubleClickReportsIt) {
    Click(4);
    ASSERT_EQ(selects, std::vector<int>{4});
    Click(4);
    EXPECT_EQ(selects, std::vector<int>{4});
    Click(4, false, true);
    EXPECT_EQ(selects, std::vector<int>{4});
    EXPECT_EQ(doubles, 1);
}

TEST_F(TreeViewExTest, TheTreeIsAsHighAsItsRowsWhenTheyFit) {
    int lh = tree->Box()->GetLineHeight();
    int padding = tree->Box()->Padding;
    EXPECT_FALSE(tree->VertBar()->Visible);
    EXPECT_EQ(tree->VisibleRows(), 4);
    EXPECT_EQ(tree->Height(), 4 * lh + 2 * padding + 2);

    // Room for two rows: the vertical bar shows and scrolls a node below the view to the bottom.
    tree->MaxHeight = 2 * lh + 2 * padding + 2;
    tree->Rebuild();
    EXPECT_TRUE(tree->VertBar()->Visible);
    EXPECT_EQ(tree->VisibleRows(), 2);
    tree->ScrollToNode(4);
    EXPECT_EQ(*tree->TopLine, 2);
    tree->ScrollToNode(2);
    EXPECT_EQ(*tree->TopLine, 1);
    tree->ScrollToNode(1);
    EXPECT_EQ(*tree->TopLine, 0);
}

// Filling its height, a tree of few rows keeps all the height it is given, with no scroll bar.
TEST_F(TreeViewExTest, AFillingTreeKeepsItsHeightWithFewRows) {
    int lh = tree->Box()->GetLineHeight();
    int padding = tree->Box()->Padding;
    tree->MaxHeight = 10 * lh + 2 * padding + 2;
    tree->FillHeight = true;
    tree->Rebuild();
    EXPECT_EQ(tree->VisibleRows(), 10);
    EXPECT_EQ(tree->Height(), 10 * lh + 2 * padding + 2);
    EXPECT_FALSE(tree->VertBar()->Visible);
    EXPECT_EQ(*tree->TopLine, 0);
}

TEST_F(TreeViewExTest, TheDriverClicksNodesBoxesAndLinksAsAUserWould) {
    tree->SetName("Tree");
    auto* box = new THyperBox(main);
    box->SetName("Links");
    box->SetParent(main);
    box->SetBounds(0, 150, 200, 60);
    box->VisibleLines = 3;
    box->Text = hyper::MakeLink(5, u"five") + u" " + hyper::MakeLink(6, u"six");
    box->LayoutText();
    std::vector<int> links;
    box->OnLinkClick = [&](THyperBoxHLink* link, POINT, int kind) { links.push_back(link->Id * 10 + kind); };
    testing_support::FormDriver f(main);
    f.ClickTreeNode("Tree", 2);
    EXPECT_EQ(tree->SelectedId, 2);
    f.ClickTreeNode("Tree", 1, true);
    EXPECT_EQ(tree->SelectedId, 1);
    EXPECT_EQ(toggles, 1);
    f.ClickTreeNode("Tree", 4, false, true);
    EXPECT_EQ(doubles, 1);
    f.ClickLink("Links", 6);
    EXPECT_EQ(links, std::vector<int>{60});
}

}  // namespace
}  // namespace app_tests
