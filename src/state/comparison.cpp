/*
 * Holds the single comparison record and resets it to off.
 */
#include "state/comparison.h"

Comparison comparison;

void reset_comparison() {
    comparison = Comparison{};
}
