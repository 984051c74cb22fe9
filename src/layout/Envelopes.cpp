#include "layout/Envelopes.h"

#include "framework/MessageDialogs.h"

namespace layout {

namespace {

EnvelopeServices defaultServices;
EnvelopeServices* installedServices = nullptr;

void Limit(std::int32_t& value, std::int32_t low, std::int32_t high, std::int32_t fallback) {
    if (value < low || value > high)
        value = fallback;
}

bool HasText(const std::u16string& text) { return text.find_first_not_of(u" \r\n\t") != std::u16string::npos; }

}  // namespace

void SetEnvelopeServices(EnvelopeServices* services) { installedServices = services; }
EnvelopeServices& GetEnvelopeServices() { return installedServices ? *installedServices : defaultServices; }

void NormalizeEnvelopeOptions(EnvelopeOptions& options) {
    const EnvelopeOptions defaults;
    const std::uint8_t highest[3] = {1, 5, 1};
    for (int i = 0; i < 3; ++i)
        if (options.Flags[i] > highest[i])
            options.Flags[i] = defaults.Flags[i];
    Limit(options.Width, 1440, 31680, defaults.Width);
    Limit(options.Height, 1440, 31680, defaults.Height);
    Limit(options.DALeft, 0, 8000, defaults.DALeft);
    Limit(options.DATop, 4000, 8000, defaults.DATop);
    Limit(options.RALeft, 0, 8000, defaults.RALeft);
    Limit(options.RATop, 0, 2000, defaults.RATop);
}

int InsertEnvelopes(model::TDoc& document, const std::vector<std::u16string>& deliveries,
                    const std::optional<std::u16string>& returnAddress, bool forPrinting) {
    EnvelopeServices& services = GetEnvelopeServices();
    services.MoveToMainStoryEnd(document);
    int inserted = 0;
    for (const std::u16string& delivery : deliveries)
        if (services.InsertEnvelope(document, delivery, returnAddress, forPrinting && inserted == 0, inserted > 0))
            ++inserted;
    return inserted;
}

std::optional<std::u16string> EnvelopeRequestProblem(const EnvelopeRequest& request) {
    if (request.mode == EnvelopeMode::PrintSelected)
        return std::nullopt;
    if (request.mode == EnvelopeMode::Single && !HasText(request.delivery))
        return u"This value cannot be blank.";
    if (request.mode == EnvelopeMode::Multiple && request.addressees.empty())
        return u"No addresses are currently selected. Please select addresses and try again.";
    if (!request.omitReturn && !HasText(request.returnAddress))
        return u"Please specify return address, or check the \"Omit\" box.";
    return std::nullopt;
}

std::vector<std::u16string> EnvelopeDeliveries(const EnvelopeRequest& request) {
    std::vector<std::u16string> deliveries;
    if (request.mode == EnvelopeMode::Single)
        deliveries.push_back(request.delivery);
    else if (request.mode == EnvelopeMode::Multiple)
        for (const TEnvAddress& entry : request.addressees)
            deliveries.push_back(entry.address);
    return deliveries;
}

bool AddEnvelopesToDocument(const EnvelopeRequest& request) {
    if (const auto problem = EnvelopeRequestProblem(request)) {
        AddressBookMessage(*problem, mkWarning, ButtonBit(mbOK));
        return false;
    }
    EnvelopeOptions& options = GetAddressBookServices().Options();
    options.RetAddr = request.returnAddress;
    options.Flags[0] = request.omitReturn ? 1 : 0;
    GetAddressBookServices().SaveOptions();
    model::TDoc* document = GetEnvelopeServices().ActiveDocument(true);
    if (!document)
        return false;
    const std::optional<std::u16string> returnAddress =
        request.omitReturn ? std::nullopt : std::optional<std::u16string>(request.returnAddress);
    if (InsertEnvelopes(*document, EnvelopeDeliveries(request), returnAddress, false) == 0)
        return false;
    if (request.mode == EnvelopeMode::Single)
        OfferToAddAddress(request.delivery);
    return true;
}

bool EnvelopeFeedIsLandscape(int feed) { return feed >= 3 && feed <= 5; }

POINT EnvelopePagePosition(int feed, bool faceUp, SIZE page, SIZE paper) {
    POINT at{0, 0};
    switch (feed) {
    case 1:
        at.x = (paper.cx - page.cx) / 2;
        break;
    case 2:
        at.x = paper.cx - page.cx;
        break;
    case 3:
        if (faceUp)
            at.y = paper.cy - page.cy;
        break;
    case 4:
        at.y = (paper.cy - page.cy) / 2;
        break;
    case 5:
        if (!faceUp)
            at.y = paper.cy - page.cy;
        break;
    default:
        break;
    }
    return at;
}

}  // namespace layout
