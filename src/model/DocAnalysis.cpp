/*
 * Hands out one shared pair of switches, both off at first.
 */
#include "model/DocAnalysis.h"

namespace model {

RevealSwitches& RevealFormattingSwitches() {
    static RevealSwitches switches;
    return switches;
}

}  // namespace model
