// A small enhanced metafile for picture tests, made apart from the framework's picture headers
// (their metafile limit clashes with the platform's).
#pragma once

#include <string>

namespace model_testing {

// The bytes of a metafile with a 2 x 1 inch frame holding one rectangle.
std::string MakeTestEmf();

}  // namespace model_testing
