// The single-address editor: a name, an address and, when asked for, the book it goes into.
#pragma once

#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"

class TComboBox;
class TEdit;
class TLabel;
class TMemo;

namespace layout {

extern const TClass TEditAddrFormClass;

class TEditAddrForm : public TStdDlgForm {
public:
    explicit TEditAddrForm(TComponent* owner);
    const TClass* ClassType() const override { return &TEditAddrFormClass; }

    // Fills the fields; with offerBooks the book combo lists the books and selects the last one.
    void Setup(const std::u16string& name, const std::u16string& address, bool offerBooks);
    // The address as returned: every empty line holds one space.
    std::u16string Address() const;
    std::u16string Name() const;
    // The chosen book's path, empty without a choice.
    std::u16string Book() const;

    TEdit* NameEdt = nullptr;
    TMemo* AddrMemo = nullptr;
    TLabel* BookLbl = nullptr;
    TComboBox* BookCmbBx = nullptr;

protected:
    void ResourcesRead() override;
    bool OkAccepted() override;

private:
    std::vector<std::u16string> books_;
};

// The editor; true on OK with name and address replaced and, when offerBooks, book set.
bool EditAddress(std::u16string& name, std::u16string& address, std::u16string* book, bool offerBooks);

// An empty line (CR LF CR LF) becomes a line holding one space, so that it does not end the entry.
std::u16string SpaceEmptyLines(const std::u16string& address);

}  // namespace layout
