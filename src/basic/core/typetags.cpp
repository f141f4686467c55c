#include "basic/core/typetags.h"

#include <atomic>
#include <cstdlib>

namespace {
// Constant-initialised, so it holds 4096 before any global constructor runs,
// whatever the order of the modules.
std::atomic<uint32_t> nextMessageId{FIRST_MESSAGE_ID};
}  // namespace

TypeTag NewTypeTag() {
    // Never freed: the address is the tag for the whole run.
    void* block = std::calloc(1, 4);
    return block;
}

uint32_t NewMessageId() { return nextMessageId.fetch_add(1); }

const TypeTag CTagged::Class = NewTypeTag();
