#pragma once
// The selection and list built-ins: filling numbered lists by testing
// candidates (battle objects, ships, boats, devices, universe subtrees),
// editing and combining lists, picking from them and running expressions
// for listed objects. The object being tested or processed is the S pool.
// A list is looked up again after every evaluation of a script expression,
// so an expression that deletes or edits the list it runs over cannot make
// the built-in read freed or stale entries.
// Main thread only.

#include "script/valuefuncs.h"

// The 38 list built-ins in registration order.
const BuiltinRow* ListBuiltinRows(int& count);
