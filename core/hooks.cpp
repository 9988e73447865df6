/*
 * Holds the single Hooks table, created on first call and shared afterwards.
 */
#include "core/hooks.hpp"

namespace varnok {

Hooks& hooks() {
    static Hooks h;
    return h;
}

}  // namespace varnok
