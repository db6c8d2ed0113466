/*
 * Keeps one PainterScratch, built on the first call and shared by all callers.
 */
#include "support/test_fields.h"

namespace stereopair::testing {

PainterScratch& Scratch() {
    static PainterScratch scratch;
    return scratch;
}

}  // namespace stereopair::testing
