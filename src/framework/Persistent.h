// The base of objects that can copy themselves from one another and read extra properties of
// their own from a form resource.
#pragma once

#include "framework/Classes.h"

class TReader;
struct TClass;

class TPersistent : public TObject {
public:
    // The run-time class information, with the properties a form resource may set.
    virtual const TClass* ClassType() const;
    // Copies this object into destination; the base knows no destination and does nothing.
    virtual void AssignTo(TPersistent* destination) {}
    // Offers the reader the properties that this class reads itself; the base has none.
    virtual void DefineProperties(TReader& reader) {}
    // Copies source into this object by asking source to assign itself here, so assigning from
    // a class that knows nothing of this one leaves it unchanged. Null is ignored.
    virtual void Assign(TPersistent* source) {
        if (source)
            source->AssignTo(this);
    }
};
