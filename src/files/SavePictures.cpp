#include "files/SavePictures.h"

#include <array>
#include <limits>

#include "framework/Utf8.h"
#include "platform/Files.h"

namespace files {

std::u16string PictureTypeExtension(int type) {
    static constexpr std::array<const char16_t*, 6> kExtensions = {u".bmp", u".emf", u".wmf", u".jpg", u".gif", u".png"};
    return type >= 0 && type < static_cast<int>(kExtensions.size()) ? kExtensions[static_cast<std::size_t>(type)] : u"";
}

std::u16string PictureNaming::Next(const std::u16string& extension) {
    counter_ = counter_ >= std::numeric_limits<std::int32_t>::max() || counter_ < 0 ? 1 : counter_ + 1;
    std::u16string number = Utf8ToWide(std::to_string(counter_));
    if (static_cast<int>(number.size()) < digits_)
        number.insert(0, static_cast<std::size_t>(digits_) - number.size(), u'0');
    return prefix_ + number + extension;
}

void PictureNaming::Learn(const std::u16string& chosenName, bool withDialog, bool singlePicture) {
    std::size_t start = chosenName.size();
    while (start > 0 && chosenName[start - 1] >= u'0' && chosenName[start - 1] <= u'9')
        --start;
    const std::size_t digits = chosenName.size() - start;
    // At most nine digits always make a 32-bit number.
    if (digits > 0 && digits <= 9) {
        prefix_ = chosenName.substr(0, start);
        counter_ = std::stoi(WideToUtf8(chosenName.substr(start)));
        digits_ = static_cast<int>(digits);
        return;
    }
    if (withDialog && singlePicture) {
        prefix_ = u"Picture";
        return;
    }
    prefix_ = chosenName.empty() ? u"Picture" : chosenName;
    if (withDialog) {
        counter_ = 0;  // the next picture is number 1
        digits_ = 0;
    }
}

std::u16string MakeFreeClipName(const std::u16string& folder, const std::u16string& pattern,
                                const std::u16string& extension) {
    const std::size_t at = pattern.find(u"%d");
    for (int n = 1; n < 100000; ++n) {
        const std::u16string number = Utf8ToWide(std::to_string(n));
        const std::u16string name =
            at == std::u16string::npos ? pattern + number : pattern.substr(0, at) + number + pattern.substr(at + 2);
        const std::u16string path = folder + name + extension;
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return {};
}

}  // namespace files
