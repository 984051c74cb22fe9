#include "framework/base/Utils.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/Format.h"
#include "platform/Kernel.h"
#include "platform/ServicePorts.h"

namespace {

UiMetrics g_metrics;
// Whether the program measured its screen: until then the values are the defaults above.
bool g_metricsMeasured = false;

int ClampToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// A zoom read from a damaged document may be 0 or negative; it scales as 100 % instead of
// dividing by zero.
std::int64_t UsableZoom(int zoom) {
    return zoom > 0 ? zoom : 100;
}

std::int64_t ZoomPositive(std::int64_t v, const DocZoom* doc, int zoom) {
    if (doc && doc->laidOut) {
        const std::int64_t p = v * UsableZoom(zoom);
        return p / 100 + (p % 100 >= 50 ? 1 : 0);
    }
    return v * 16;
}

std::int64_t UnzoomPositive(std::int64_t v, const DocZoom* doc, int zoom) {
    if (doc && doc->laidOut) {
        const std::int64_t z = UsableZoom(zoom);
        const std::int64_t p = v * 100;
        return p / z + (2 * (p % z) >= z ? 1 : 0);
    }
    return v / 16 + (v % 16 >= 8 ? 1 : 0);
}

// Negative lengths are mirrored about one half, so that a run of lengths keeps its spacing
// across zero: f(v) = 1 − f(1 − v).
template <typename F>
int Mirrored(int v, F f) {
    if (v >= 0) return ClampToInt(f(v));
    return ClampToInt(1 - f(1 - static_cast<std::int64_t>(v)));
}

}  // namespace

void SetUiMetrics(int pixelsPerInch, int interfaceFontHeight) {
    g_metrics.pixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
    g_metrics.fontHeight = interfaceFontHeight;
    g_metrics.dotSize = std::max(1, MulDiv(g_metrics.pixelsPerInch, 1, 96));
    g_metricsMeasured = true;
}
QUILLORA_SERVICE_PORT(SetUiMetrics, g_metricsMeasured);

const UiMetrics& GetUiMetrics() {
    return g_metrics;
}

int PercentOf(int value, int percent) {
    return MulDiv(value, percent, 100);
}

int PixelsToTwips(int pixels) {
    return MulDiv(pixels, 1440, g_metrics.pixelsPerInch);
}

int TwipsToPixels(int twips) {
    const std::int64_t p = static_cast<std::int64_t>(twips) * g_metrics.pixelsPerInch;
    return ClampToInt(p / 1440 + (p % 1440 >= 720 ? 1 : 0));
}

int TwipsToPixelsAtZoom(int twips, int zoomPercent) {
    const std::int64_t p = static_cast<std::int64_t>(twips) * zoomPercent * g_metrics.pixelsPerInch;
    return ClampToInt(p / 144000 + (p % 144000 > 71999 ? 1 : 0));
}

int HalfPointsToFontHeight(int halfPoints) {
    const std::int64_t p = static_cast<std::int64_t>(halfPoints) * g_metrics.pixelsPerInch;
    return ClampToInt(-(p / 144 + (p % 144 > 71 ? 1 : 0)));
}

int ScaleForUi(int size) {
    if (g_metrics.fontHeight < 14) return size;
    return MulDiv(size, g_metrics.fontHeight, 13);
}

int ScaledPanelCaptionHeight() {
    return ScaleForUi(17);
}

int ScaledListItemHeight() {
    return ScaleForUi(18);
}

void FillUndefined(std::int32_t* values, std::size_t count) {
    std::fill(values, values + count, kUndefinedValue);
}

int DateDayNumber(TDateTime date) {
    int year;
    int month;
    int day;
    SplitDate(date, year, month, day);
    return year * 365 + month * 31 + day;
}

bool ParseIsoDateTime(std::string_view text, TDateTime& date) {
    std::string compact;
    for (char c : text) {
        if (c != ':' && c != '-') compact += c;
    }
    if (!compact.empty() && compact.back() == 'Z') compact.pop_back();
    const std::size_t t = compact.find('T');
    if (t == std::string::npos) return false;
    const std::string datePart = compact.substr(0, t);
    std::string timePart = compact.substr(t + 1);
    if (const std::size_t dot = timePart.find('.'); dot != std::string::npos) timePart.resize(dot);
    if (datePart.size() != 8 || timePart.size() != 6) return false;
    auto number = [](const std::string& digits, std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (digits[i] < '0' || digits[i] > '9') return false;
            value = value * 10 + (digits[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    if (!number(datePart, 0, 4, year) || !number(datePart, 4, 2, month) || !number(datePart, 6, 2, day) ||
        !number(timePart, 0, 2, hour) || !number(timePart, 2, 2, minute) || !number(timePart, 4, 2, second)) {
        return false;
    }
    // A date that does not exist (EncodeDate gives 0) or an impossible time is an error, not
    // day 0 at that time.
    const TDateTime day0 = EncodeDate(year, month, day);
    if (day0 == 0 || hour > 23 || minute > 59 || second > 59) return false;
    const TDateTime value = day0 + EncodeTime(hour, minute, second, 0);
    if (value == 0) return false;
    date = value;
    return true;
}

std::string FormatIsoDateTime(TDateTime date) {
    const SYSTEMTIME t = DecodeDateTime(date);
    return FormatArgs("%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", int(t.wYear), int(t.wMonth), int(t.wDay), int(t.wHour),
                      int(t.wMinute), int(t.wSecond));
}

int ZoomX(int length, const DocZoom* doc) {
    const int zoom = doc ? doc->horizontal : 100;
    return Mirrored(length, [&](std::int64_t v) { return ZoomPositive(v, doc, zoom); });
}

int ZoomY(int length, const DocZoom* doc) {
    const int zoom = doc ? doc->vertical : 100;
    return Mirrored(length, [&](std::int64_t v) { return ZoomPositive(v, doc, zoom); });
}

int UnzoomX(int length, const DocZoom* doc) {
    const int zoom = doc ? doc->horizontal : 100;
    return Mirrored(length, [&](std::int64_t v) { return UnzoomPositive(v, doc, zoom); });
}

int UnzoomY(int length, const DocZoom* doc) {
    const int zoom = doc ? doc->vertical : 100;
    return Mirrored(length, [&](std::int64_t v) { return UnzoomPositive(v, doc, zoom); });
}

int DivideBy16Rounded(int value) {
    return UnzoomX(value, nullptr);
}

// ---------------------------------------------------------------------------------------------

TFrequencyMemList::TFrequencyMemList(std::size_t recordSize) : recordSize_(recordSize) {}

int TFrequencyMemList::IndexOf(const void* record) const {
    for (int i = Count() - 1; i >= 0; --i) {
        if (std::memcmp(Record(i), record, recordSize_) == 0) return i;
    }
    return -1;
}

void TFrequencyMemList::Add(const void* record, std::int32_t weight) {
    const int found = IndexOf(record);
    if (found >= 0) {
        std::int32_t& w = weights_[static_cast<std::size_t>(found)];
        w += weight;
        if (w > maxWeight_) {
            maxWeight_ = w;
            maxIndex_ = found;
        }
        return;
    }
    if (weight > maxWeight_) {
        maxWeight_ = weight;
        maxIndex_ = Count();
    }
    const auto* bytes = static_cast<const BYTE*>(record);
    records_.insert(records_.end(), bytes, bytes + recordSize_);
    weights_.push_back(weight);
}

// ---------------------------------------------------------------------------------------------

RECT TrimUniformBorder(int width, int height, COLORREF background,
                       const std::function<COLORREF(int x, int y)>& pixelAt) {
    RECT r{0, 0, width, height};
    const COLORREF b = background & 0xFFFFFF;
    auto matches = [&](int x, int y) { return (pixelAt(x, y) & 0xFFFFFF) == b; };
    auto rowIsBackground = [&](int y) {
        for (int x = 5; x <= r.right - 5; ++x) {
            if (!matches(x, y)) return false;
        }
        return true;
    };
    auto columnIsBackground = [&](int x) {
        for (int y = 5; y <= r.bottom - 5; ++y) {
            if (!matches(x, y)) return false;
        }
        return true;
    };
    while (r.top < r.bottom - 5 && rowIsBackground(r.top + 5)) ++r.top;
    while (r.top + 10 < r.bottom && rowIsBackground(r.bottom - 5)) --r.bottom;
    while (r.left < r.right - 5 && columnIsBackground(r.left + 5)) ++r.left;
    while (r.left + 10 < r.right && columnIsBackground(r.right - 5)) --r.right;
    return r;
}

// ---------------------------------------------------------------------------------------------

std::optional<UINT> ChooseSystemBeep(UINT type, const SchemeSoundReader& readSchemeFile) {
    constexpr UINT kQuestion = 0x20;
    constexpr UINT kExclamation = 0x30;
    struct Sound {
        UINT type;
        std::string_view name;
    };
    static constexpr Sound sounds[] = {
        {kQuestion, "Question"}, {0x40, "Asterisk"}, {0x10, "Hand"}, {kExclamation, "Exclamation"}};
    auto nameOf = [](UINT t) -> std::string_view {
        for (const auto& sound : sounds) {
            if (sound.type == t) return sound.name;
        }
        return {};
    };
    const std::string_view name = nameOf(type);
    if (name.empty()) return type;
    if (!readSchemeFile(name).empty()) return type;
    if (type == kQuestion && !readSchemeFile(nameOf(kExclamation)).empty()) return kExclamation;
    return std::nullopt;
}
