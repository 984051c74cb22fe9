// Ranges built and shown as "(paragraph,offset)-(paragraph,offset)" for the model's tests.
#pragma once

#include <string>

#include "model/DocPosition.h"

namespace model_test {

inline model::DocRange R(int sp, int so, int ep, int eo) {
    model::DocRange r{};
    model::MakeDocRange(sp, so, ep, eo, r);
    return r;
}

inline std::string Str(const model::DocRange& r) {
    return "(" + std::to_string(r.start.paragraph) + "," + std::to_string(r.start.offset) + ")-(" +
           std::to_string(r.end.paragraph) + "," + std::to_string(r.end.offset) + ")";
}

}  // namespace model_test
