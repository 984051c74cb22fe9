#include "dialogs/EditSavedSearch.h"

#include <algorithm>
#include <memory>

#include "framework/Format.h"
#include "framework/controls/StdCtrls.h"
#include "framework/controls/StrEdit.h"
#include "framework/SysUtils.h"
#include "framework/Utf8.h"
#include "model/FormatDescription.h"
#include "model/FormatRecords.h"
#include "proofing/find/SavedSearches.h"
#include "shell/Languages.h"
#include "shell/MessageBoxes.h"

namespace dialogs {

const TClass TEditSavedSearchFormClass{"TEditSavedSearchForm", &TStdDlgFormClass,
                                       &CreateComponent<TEditSavedSearchForm>, {}, {}, {}};

namespace {

using proofing::TSavedSearch;

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    return CompareLocaleIgnoreCaseW(a.c_str(), b.c_str()) == 0;
}

void SortByName(std::vector<TSavedSearch>& list) {
    std::stable_sort(list.begin(), list.end(), [](const TSavedSearch& a, const TSavedSearch& b) {
        return CompareLocaleIgnoreCaseW(a.Name.c_str(), b.Name.c_str()) < 0;
    });
}

}  // namespace

std::string DescribeSearchFormat(const proofing::TFindFormat& format, int k) {
    if (proofing::IsFindFormatEmpty(format))
        return {};
    const bool find = k == 0;
    std::string text = "\r\n";
    auto line = [&](const std::string& sentence) { text += sentence + ".\r\n"; };
    model::CharFormat chars = format.Chars;
    chars[model::CharSlot::Language] = proofing::kNoCharCondition;
    const bool anyChar = std::any_of(std::begin(chars.slots), std::end(chars.slots),
                                     [](std::int32_t slot) { return slot != proofing::kNoCharCondition; });
    if (anyChar) {
        const std::string words = Joined(model::DescribeFormattingPhrases(chars, model::AllMixedParFormat(), 0));
        if (!words.empty())
            line(FormatArgs(find ? "Search for %s" : "Format found text with %s", words));
    }
    const std::int32_t language = format.Chars[model::CharSlot::Language];
    if (language != proofing::kNoCharCondition && language != model::kMixed) {
        const std::string name = WideToUtf8(GetLangManager().GetLanguageName(static_cast<std::uint32_t>(language)));
        line(FormatArgs(find ? "Search for text marked with the \"%s\" language" : "Mark found text with the \"%s\" language",
                        name));
    }
    if (proofing::HasParagraphCondition(format)) {
        model::ParFormat paragraph = format.Paragraph;
        for (int attr : {model::ParAttr::Style, model::ParAttr::List, model::ParAttr::ListLevel, model::ParAttr::InTable,
                         model::ParAttr::Collapsed})
            model::SetParFormatAttr(paragraph, attr, model::kMixed);
        model::CharFormat none{};
        for (std::int32_t& slot : none.slots)
            slot = proofing::kNoCharCondition;
        const std::string words = Joined(model::DescribeFormattingPhrases(none, paragraph, 0));
        if (!words.empty())
            line(FormatArgs(find ? "Search for %s" : "Format found text with %s", words));
    }
    if (!format.Style.empty())
        line(FormatArgs(find ? "Search for \"%s\" style" : "Apply \"%s\" style to found text", WideToUtf8(format.Style)));
    return text == "\r\n" ? std::string() : text;
}

std::string DescribeSavedSearch(const TSavedSearch& search) {
    std::string text;
    if (!search.FindText.empty())
        text += "Find what:\r\n" + WideToUtf8(search.FindText) + "\r\n";
    text += DescribeSearchFormat(search.FindFormat, 0);
    if (!search.ReplaceText.empty())
        text += "\r\nReplace with:\r\n" + WideToUtf8(search.ReplaceText) + "\r\n";
    text += DescribeSearchFormat(search.ReplaceFormat, 1);
    std::vector<std::string> options;
    if ((search.Options & 2) && !(search.Options & 8))
        options.push_back("whole words");
    if (search.Options & 1)
        options.push_back("exact match");
    if (search.Options & 8)
        options.push_back("use wildcards");
    if (!options.empty())
        text += "\r\n" + FormatArgs("Options: %s.", Joined(options)) + "\r\n";
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

void TEditSavedSearchForm::ResourcesRead() {
    TStdDlgForm::ResourcesRead();
    LstBx = dynamic_cast<TListBox*>(FindComponent(this, "LstBx"));
    RenBtn = dynamic_cast<TButton*>(FindComponent(this, "RenBtn"));
    DelBtn = dynamic_cast<TButton*>(FindComponent(this, "DelBtn"));
    DescMemo = dynamic_cast<TMemo*>(FindComponent(this, "DescMemo"));
    if (!LstBx || !RenBtn || !DelBtn || !DescMemo)
        return;
    LstBx->OnClick = [this](TObject*) {
        const int index = LstBx->GetItemIndex();
        if (index >= 0)
            FillList(LstBx->Items.GetWide(index));
    };
    RenBtn->OnClick = [this](TObject*) { RenBtnClick(); };
    DelBtn->OnClick = [this](TObject*) { DelBtnClick(); };
}

void TEditSavedSearchForm::FillList(const std::u16string& select) {
    std::vector<TSavedSearch>& list = proofing::SavedSearches();
    SortByName(list);
    const int top = LstBx->HasWindow() ? LstBx->GetTopIndex() : 0;
    LstBx->Items.BeginUpdate();
    LstBx->Items.Clear();
    int selected = list.empty() ? -1 : 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        LstBx->Items.AddWide(list[i].Name);
        if (list[i].Name == select)
            selected = static_cast<int>(i);
    }
    LstBx->Items.EndUpdate();
    if (LstBx->HasWindow() && top < LstBx->Items.Count())
        LstBx->SetTopIndex(top);
    LstBx->SetItemIndex(selected);
    RenBtn->SetEnabled(!list.empty());
    DelBtn->SetEnabled(!list.empty());
    DescMemo->SetTextW(selected >= 0 ? Utf8ToWide(DescribeSavedSearch(list[static_cast<std::size_t>(selected)]))
                                     : std::u16string());
}

void TEditSavedSearchForm::RenBtnClick() {
    std::vector<TSavedSearch>& list = proofing::SavedSearches();
    const int index = LstBx->GetItemIndex();
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    const std::u16string old = list[static_cast<std::size_t>(index)].Name;
    std::u16string name = old;
    const auto check = [&](const std::u16string& text) {
        if (text.empty()) {
            ShowInfoMessage(proofing::kSearchNameBlank);
            return false;
        }
        for (std::size_t i = 0; i < list.size(); ++i)
            if (static_cast<int>(i) != index && SameName(list[i].Name, text)) {
                ShowInfoMessage(proofing::kSearchNameUsed);
                return false;
            }
        return true;
    };
    if (!ShowStringEditDialog(name, "Rename Search", check))
        return;
    list[static_cast<std::size_t>(index)].Name = name;
    FillList(name);
}

void TEditSavedSearchForm::DelBtnClick() {
    std::vector<TSavedSearch>& list = proofing::SavedSearches();
    const int index = LstBx->GetItemIndex();
    if (index < 0 || index >= static_cast<int>(list.size()))
        return;
    list.erase(list.begin() + index);
    const int next = std::min(index, static_cast<int>(list.size()) - 1);
    FillList(next >= 0 ? list[static_cast<std::size_t>(next)].Name : std::u16string());
}

void ShowEditSavedSearchesDialog() {
    RegisterStdControls();
    RegisterClass(TEditSavedSearchFormClass);
    std::unique_ptr<TEditSavedSearchForm> form(CreateForm<TEditSavedSearchForm>(nullptr));
    if (!form->LstBx || !form->RenBtn || !form->DelBtn || !form->DescMemo)
        return;
    // A deep copy to put back on Cancel.
    const std::vector<TSavedSearch> copy = proofing::SavedSearches();
    form->FillList({});
    if (form->RunModal() == mrOk)
        proofing::SaveSavedSearches();
    else
        proofing::SavedSearches() = copy;
}

}  // namespace dialogs
