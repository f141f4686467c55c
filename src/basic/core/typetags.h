#pragma once
// Start-up registration of class type tags and GUI message identifiers.
//
// Every GUI class that takes part in run-time class tests owns a static
// `Class` tag: the address of a 4-byte block allocated (zeroed) when the
// program's globals are constructed and never freed, so it is unique for the
// whole run. `IsA` (tag) answers whether an object is of that class or
// derives from it. Kinds of GUI messages take a program-wide identifier from
// one counter starting at 4096. Neither value is stored in files, saves or
// network messages, so they may differ between builds and runs.
//
// Tags and identifiers are handed out while globals are constructed (before
// main) and only read afterwards; the counter is safe to use from any thread.
//
//   class GSTactical : public GScreen {
//   public:
//       QUARN_TYPE_TAG(GScreen)
//   };
//   QUARN_DEFINE_TYPE_TAG(GSTactical)
//   const uint32_t GM_LIST_SELECT = NewMessageId();

#include <cstdint>

using TypeTag = const void*;

// A new unique tag: a zeroed 4-byte heap block that is never freed.
TypeTag NewTypeTag();
// The next message identifier (4096, 4097, ...).
uint32_t NewMessageId();
constexpr uint32_t FIRST_MESSAGE_ID = 4096;

// Root of the classes with type tags. IsA is its first virtual operation.
class CTagged {
public:
    virtual bool IsA(TypeTag tag) const { return tag == Class; }
    virtual ~CTagged() = default;
    static const TypeTag Class;
};

// Inside a class derived from `Base`: its own tag and the IsA that tests the
// tag and then the base's.
#define QUARN_TYPE_TAG(Base)                                               \
    static const TypeTag Class;                                            \
    bool IsA(TypeTag tag) const override { return tag == Class || Base::IsA(tag); }

#define QUARN_DEFINE_TYPE_TAG(Cls) const TypeTag Cls::Class = NewTypeTag();
