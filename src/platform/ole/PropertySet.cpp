// Property sets in their streams: "\005SummaryInformation" and "\005DocumentSummaryInformation".
// A set's stream is read whole when the set is opened (sets are small, and one larger than
// kMaxSetBytes is refused); every count and offset in it is checked against the stream.
#include <map>

#include "platform/ole/CompoundFile.h"
#include "platform/ole/PropertySet.h"
#include "platform/ole/StorageObjects.h"

namespace platform::cfb {

namespace {

constexpr ULONGLONG kMaxSetBytes = 16u << 20;
constexpr DWORD kSetHeaderSize = 28;
constexpr DWORD kSetOffset = 48;  // the header and one FMTID/offset pair

// For another FMTID the null result makes StartSet fail before the storage is touched.
const char16_t* StreamNameOf(REFFMTID fmtid) {
    if (fmtid == FMTID_SummaryInformation)
        return u"\005SummaryInformation";
    if (fmtid == FMTID_DocSummaryInformation)
        return u"\005DocumentSummaryInformation";
    return nullptr;
}

void Align4(std::string& out) {
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

void Append32(std::string& out, DWORD v) {
    BYTE b[4];
    Put32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

// One opened set. Reads are answered from set_, the copy in memory; a write changes that copy and
// then rewrites the stream from it in full. The constructor takes over the caller's reference to
// the stream without an AddRef, and the destructor releases it.
class PropertyStorage : public RefCounted<IPropertyStorage> {
public:
    PropertyStorage(IStream* stream, PropertySet set, bool writable)
        : stream_(stream), set_(std::move(set)), writable_(writable) {}
    ~PropertyStorage() override { stream_->Release(); }

    HRESULT ReadMultiple(ULONG count, const PROPSPEC* specs, PROPVARIANT* values) override {
        if (count > 0 && (specs == nullptr || values == nullptr))
            return STG_E_INVALIDPOINTER;
        bool any = false;
        for (ULONG i = 0; i < count; ++i) {
            // Each slot is cleared before its lookup, so a property that isn't in the set comes
            // back empty. A spec of another kind than PRSPEC_PROPID ends the call, and the slots
            // after it are left untouched.
            values[i] = PROPVARIANT{};
            if (specs[i].ulKind != PRSPEC_PROPID)
                return STG_E_INVALIDPARAMETER;
            const Property* p = set_.Find(specs[i].propid);
            if (p == nullptr)
                continue;
            any = true;
            // A value of another type was parsed as its type alone, so the caller gets an empty
            // slot for it, though it still counts as found for the result.
            if (p->value.vt == VT_I2 || p->value.vt == VT_I4 || p->value.vt == VT_LPSTR)
                values[i] = p->value;
        }
        return any ? S_OK : S_FALSE;
    }
    HRESULT WriteMultiple(ULONG count, const PROPSPEC* specs, const PROPVARIANT* values, PROPID) override {
        if (!writable_)
            return STG_E_ACCESSDENIED;
        if (count > 0 && (specs == nullptr || values == nullptr))
            return STG_E_INVALIDPOINTER;
        // All specs and values are checked before the first one is stored, so a call refused here
        // leaves both set_ and the stream unchanged. Identifier 0 belongs to the dictionary of
        // names, and the code page has to be a VT_I2.
        for (ULONG i = 0; i < count; ++i) {
            VARTYPE vt = values[i].vt;
            PROPID id = specs[i].propid;
            if (specs[i].ulKind != PRSPEC_PROPID || id == 0 || (id == PID_CODEPAGE && vt != VT_I2) ||
                (vt != VT_I2 && vt != VT_I4 && vt != VT_LPSTR) || id >= 0x80000000u)
                return STG_E_INVALIDPARAMETER;
        }
        for (ULONG i = 0; i < count; ++i)
            set_.Set(specs[i].propid, values[i]);
        std::string bytes = set_.Serialize();
        ULARGE_INTEGER zero{};
        LARGE_INTEGER start{};
        ULONG written = 0;
        // The stream is emptied first, since a set that became shorter would leave the tail of the
        // old bytes behind it. SetSize doesn't move the position, so the Seek to 0 has to come
        // before the Write.
        HRESULT hr = stream_->SetSize(zero);
        if (hr == S_OK)
            hr = stream_->Seek(start, STREAM_SEEK_SET, nullptr);
        if (hr == S_OK)
            hr = stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        return hr;
    }
    HRESULT Enum(IEnumSTATPROPSTG** properties) override {
        if (properties == nullptr)
            return STG_E_INVALIDPOINTER;
        std::vector<STATPROPSTG> items;
        for (const Property& p : set_.properties)
            items.push_back({p.id, p.value.vt});
        *properties = new PropertyList(std::move(items));
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return S_OK; }  // every write reaches the stream at once

private:
    IStream* stream_;  // owned: one reference
    PropertySet set_;
    bool writable_;
};

// Opens or creates sets as streams of one storage, which it keeps alive through its own reference.
// A PropertyStorage it hands out owns its stream and no longer depends on this object.
class PropertySetStorage : public RefCounted<IPropertySetStorage> {
public:
    explicit PropertySetStorage(IStorage* storage) : storage_(storage) { storage_->AddRef(); }
    ~PropertySetStorage() override { storage_->Release(); }

    HRESULT Create(REFFMTID fmtid, const CLSID* clsid, DWORD, DWORD mode, IPropertyStorage** properties) override {
        const char16_t* name = nullptr;
        HRESULT hr = StartSet(fmtid, properties, name);
        if (hr != S_OK)
            return hr;
        IStream* stream = nullptr;
        hr = storage_->CreateStream(name, mode | STGM_CREATE | STGM_READWRITE, 0, 0, &stream);
        if (hr != S_OK)
            return hr;
        PropertySet set;
        set.fmtid = fmtid;
        set.clsid = clsid != nullptr ? *clsid : CLSID{};
        // The empty set is written right away, so that the stream can be opened again even if no
        // property is ever stored: 48 bytes of header, then a section of 8 bytes that holds its
        // size 8 and the count 0.
        std::string bytes = set.Serialize();
        ULONG written = 0;
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (hr != S_OK) {
            stream->Release();
            return hr;
        }
        *properties = new PropertyStorage(stream, std::move(set), true);
        return S_OK;
    }
    HRESULT Open(REFFMTID fmtid, DWORD mode, IPropertyStorage** properties) override {
        const char16_t* name = nullptr;
        HRESULT hr = StartSet(fmtid, properties, name);
        if (hr != S_OK)
            return hr;
        IStream* stream = nullptr;
        hr = storage_->OpenStream(name, nullptr, mode, 0, &stream);
        if (hr != S_OK)
            return hr;
        STATSTG stat;
        hr = stream->Stat(&stat, STATFLAG_NONAME);
        std::string bytes;
        // Tested before the resize, so that a huge size in the file can't cause a huge allocation.
        // The limit also keeps the cast to ULONG below lossless.
        if (hr == S_OK && stat.cbSize.QuadPart > kMaxSetBytes)
            hr = STG_E_DOCFILECORRUPT;
        if (hr == S_OK) {
            bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
            ULONG read = 0;
            hr = stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
            // A stream may report S_OK for a read that its end cut short, so only the count shows
            // it.
            if (hr == S_OK && read != bytes.size())
                hr = STG_E_READFAULT;
        }
        PropertySet set;
        if (hr == S_OK)
            hr = ParsePropertySet(bytes.data(), bytes.size(), fmtid, set);
        // Failures of Stat, Read and the parser all arrive here, because the stream has to be
        // released after each of them. Past this point the PropertyStorage owns it.
        if (hr != S_OK) {
            stream->Release();
            return hr;
        }
        *properties = new PropertyStorage(stream, std::move(set), (mode & 3) != 0);
        return S_OK;
    }

private:
    // Checks the out parameter (and clears it) and names the set's stream.
    static HRESULT StartSet(REFFMTID fmtid, IPropertyStorage** properties, const char16_t*& name) {
        if (properties == nullptr)
            return STG_E_INVALIDPOINTER;
        *properties = nullptr;
        name = StreamNameOf(fmtid);
        return name != nullptr ? S_OK : STG_E_INVALIDPARAMETER;
    }

    IStorage* storage_;  // owned: one reference
};

}  // namespace

const Property* PropertySet::Find(PROPID id) const {
    for (const Property& p : properties)
        if (p.id == id)
            return &p;
    return nullptr;
}

void PropertySet::Set(PROPID id, const PROPVARIANT& value) {
    for (Property& p : properties)
        if (p.id == id) {
            p.value = value;
            return;
        }
    properties.push_back({id, value});
}

std::string PropertySet::Serialize() const {
    std::string out;
    // Zeroed first, which leaves the format version at offset 2 as 0. The fields are the byte
    // order mark at 0, the system at 4, the class at 8, the number of sets at 24, the FMTID at 28
    // and the section's offset at 44.
    BYTE head[kSetOffset] = {};
    Put16(head, 0xFFFE);
    Put32(head + 4, 0x00020000);  // written on a 32-bit Windows-like system, version 0.0
    GuidToBytes(clsid, head + 8);
    Put32(head + 24, 1);
    GuidToBytes(fmtid, head + 28);
    Put32(head + 44, kSetOffset);
    out.append(reinterpret_cast<const char*>(head), sizeof head);

    // The code page goes first, as readers expect to meet it before the strings.
    std::vector<const Property*> order;
    if (const Property* page = Find(PID_CODEPAGE))
        order.push_back(page);
    for (const Property& p : properties)
        if (p.id != PID_CODEPAGE)
            order.push_back(&p);
    std::string values;
    std::string table;
    // Offsets count from the start of the section: 8 bytes for its size and count, then 8 for each
    // property's table entry. With a code page and the string "Report", tableEnd is 24. The code
    // page takes 8 bytes at 24; the string takes 4 + 4 + 7 bytes at 32, padded to 16. The section
    // is then 48 bytes long.
    const DWORD tableEnd = 8 + 8 * static_cast<DWORD>(order.size());
    for (const Property* p : order) {
        Append32(table, p->id);
        Append32(table, tableEnd + static_cast<DWORD>(values.size()));
        Append32(values, p->value.vt);
        switch (p->value.vt) {
        // A 16-bit value fills four bytes, which keeps the next value aligned. The cast through
        // WORD clears the upper half, so -1 is stored as 0x0000FFFF.
        case VT_I2: Append32(values, static_cast<WORD>(p->value.iVal)); break;
        case VT_I4: Append32(values, static_cast<DWORD>(p->value.lVal)); break;
        case VT_LPSTR:
            Append32(values, static_cast<DWORD>(p->value.pszVal.size() + 1));
            values += p->value.pszVal;
            values.push_back('\0');
            Align4(values);
            break;
        default: break;
        }
    }
    Append32(out, tableEnd + static_cast<DWORD>(values.size()));
    Append32(out, static_cast<DWORD>(order.size()));
    return out + table + values;
}

HRESULT ParsePropertySet(const void* data, std::size_t size, REFFMTID fmtid, PropertySet& set) {
    const auto* b = static_cast<const BYTE*>(data);
    if (size < kSetHeaderSize || Get16(b) != 0xFFFE)
        return STG_E_DOCFILECORRUPT;
    set = PropertySet{};
    set.clsid = GuidFromBytes(b + 8);
    DWORD sets = Get32(b + 24);
    // A pair is 16 bytes of FMTID and 4 of offset. Dividing the room, rather than multiplying the
    // count, can't wrap around: 48 bytes leave space for (48 - 28) / 20 = 1 pair.
    if (sets == 0 || sets > (size - kSetHeaderSize) / 20)
        return STG_E_DOCFILECORRUPT;
    DWORD offset = 0;
    bool found = false;
    for (DWORD i = 0; i < sets && !found; ++i) {
        const BYTE* pair = b + kSetHeaderSize + 20 * i;
        if (GuidFromBytes(pair) == fmtid) {
            found = true;
            offset = Get32(pair + 16);
        }
    }
    if (!found)
        return STG_E_FILENOTFOUND;
    set.fmtid = fmtid;
    // The first test keeps the subtraction from wrapping; the 8 bytes are the section's size and
    // count, read next.
    if (offset > size || size - offset < 8)
        return STG_E_DOCFILECORRUPT;
    const BYTE* section = b + offset;
    DWORD sectionSize = Get32(section);
    DWORD count = Get32(section + 4);
    // Later offsets are checked against sectionSize alone, so it must itself lie inside the
    // stream. A section of 48 bytes admits at most (48 - 8) / 8 = 5 table entries.
    if (sectionSize < 8 || sectionSize > size - offset || count > (sectionSize - 8) / 8)
        return STG_E_DOCFILECORRUPT;
    // The code page decides how strings end, so it is read before the rest.
    DWORD codePage = 0;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* entry = section + 8 + 8 * i;
        DWORD at = Get32(entry + 4);
        // An entry that is out of range or of another type is passed over here; the loop below
        // judges whether its offset makes the stream corrupt.
        if (Get32(entry) == PID_CODEPAGE && at <= sectionSize - 8 && Get16(section + at) == VT_I2)
            codePage = Get16(section + at + 4);
    }
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* entry = section + 8 + 8 * i;
        PROPID id = Get32(entry);
        DWORD at = Get32(entry + 4);
        if (id == 0)
            continue;  // the dictionary of names: not used
        // sectionSize is at least 8, so the subtraction can't wrap, and the value's four-byte type
        // field is inside the section. An offset below 8 would point into the section's own size
        // and count.
        if (at < 8 || at > sectionSize - 4)
            return STG_E_DOCFILECORRUPT;
        const BYTE* value = section + at;
        // The bytes left after the type field; each case that reads a value checks them first.
        const DWORD room = sectionSize - at - 4;
        PROPVARIANT v;
        v.vt = Get16(value);
        switch (v.vt) {
        case VT_I2:
            if (room < 2)
                return STG_E_DOCFILECORRUPT;
            v.iVal = static_cast<SHORT>(Get16(value + 4));
            break;
        case VT_I4:
            if (room < 4)
                return STG_E_DOCFILECORRUPT;
            v.lVal = static_cast<LONG>(Get32(value + 4));
            break;
        case VT_LPSTR: {
            if (room < 4)
                return STG_E_DOCFILECORRUPT;
            DWORD length = Get32(value + 4);
            if (length > room - 4)
                return STG_E_DOCFILECORRUPT;
            std::string text(reinterpret_cast<const char*>(value + 8), length);
            // Up to the terminator: a NUL byte, or a NUL unit in a UTF-16 set.
            std::size_t end = text.size();
            // In UTF-16 a single NUL byte is ordinary: 41 00 42 00 00 00 has its end at k = 4,
            // where a search by bytes would stop after the 41. The loop steps by two to stay on
            // whole units.
            if (codePage == 1200) {
                for (std::size_t k = 0; k + 1 < text.size(); k += 2)
                    if (text[k] == 0 && text[k + 1] == 0) {
                        end = k;
                        break;
                    }
            } else {
                // Without a terminator find returns npos, the largest value, so min keeps the
                // whole text.
                end = std::min(end, text.find('\0'));
            }
            v.pszVal = text.substr(0, end);
            break;
        }
        default: break;  // enumerated with its type, read as empty
        }
        // The first entry for an identifier wins. A later duplicate is dropped, but its offset and
        // value have still been checked.
        if (set.Find(id) == nullptr)
            set.properties.push_back({id, std::move(v)});
    }
    return S_OK;
}

}  // namespace platform::cfb

// Only wraps the storage: no set is read or created until Open or Create is called on the result,
// which holds its own reference to the storage.
HRESULT StgCreatePropSetStg(IStorage* storage, DWORD, IPropertySetStorage** sets) {
    if (sets == nullptr)
        return STG_E_INVALIDPOINTER;
    *sets = nullptr;
    if (storage == nullptr)
        return STG_E_INVALIDPOINTER;
    *sets = new platform::cfb::PropertySetStorage(storage);
    return S_OK;
}
