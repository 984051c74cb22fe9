#include "framework/SystemInterface.h"

#include "platform/Nls.h"

int HScrollBarHeight = 17;
int VScrollBarWidth = 17;
int EdgeWidth = 2;
std::u16string SymbolFontName;
std::u16string ArialFontName;

namespace {

ULONGLONG g_referenceTick = 0;

}  // namespace

void InitSystemInterface() {
    // The optional functions of older systems are always present on the platform layer, and
    // the common controls and OLE need no start-up there.
    SymbolFontName = u"Symbol";
    ArialFontName = u"Arial";
    ReadTickCount();
}

void DoneSystemInterface() {
    SymbolFontName.clear();
    ArialFontName.clear();
}

HANDLE OpenExistingFileW(const std::u16string& name, DWORD access, DWORD sharing) {
    return CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE CreateNewFileW(const std::u16string& name) {
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD GetTickCount31() { return GetTickCount() & 0x7FFFFFFFu; }

void ReadTickCount() { g_referenceTick = GetTickCount64(); }

bool TicksElapsedAtLeast(ULONGLONG milliseconds) { return GetTickCount64() - g_referenceTick >= milliseconds; }

int CompareOrdinal(const char16_t* text1, int length1, const char16_t* text2, bool ignoreCase, int length2) {
    static const char16_t kEmpty[] = u"";
    if (!text1) {
        text1 = kEmpty;
        length1 = 0;
    }
    if (!text2) {
        text2 = kEmpty;
        length2 = 0;
    }
    int result = CompareStringOrdinal(text1, length1, text2, length2, ignoreCase ? TRUE : FALSE);
    return result == 0 ? 0 : result - 2;
}
