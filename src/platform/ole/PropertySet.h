// The bytes of one property set: parsed from a stream with every count and offset checked,
// and written back. Internal to the ole area.
#pragma once

#include <string>
#include <vector>

#include "platform/Storage.h"

namespace platform::cfb {

struct Property {
    PROPID id = 0;
    PROPVARIANT value;  // of another type than I2, I4 and LPSTR: the type alone
};

struct PropertySet {
    FMTID fmtid;
    CLSID clsid;
    std::vector<Property> properties;  // in the order of the stream

    const Property* Find(PROPID id) const;
    void Set(PROPID id, const PROPVARIANT& value);
    // A stream with this one set, the code page first.
    std::string Serialize() const;
};

// Reads the set `fmtid` out of a property-set stream. STG_E_FILENOTFOUND when the stream holds
// no such set, STG_E_DOCFILECORRUPT when a count or offset leaves the stream.
HRESULT ParsePropertySet(const void* data, std::size_t size, REFFMTID fmtid, PropertySet& set);

}  // namespace platform::cfb
