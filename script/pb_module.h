#pragma once

struct lua_State;

// The scripts' `pb` module: protocol buffer messages as Lua tables, by the schemas the scripts
// hand over at run time.
//
// pb.load(bytes) adds the files of a serialized google.protobuf.FileDescriptorSet (as made by
// `protoc --descriptor_set_out=... --include_imports`) to the state's schemas and returns true.
// A set that does not parse, a file importing one that is not loaded, or a file or symbol that
// conflicts with a loaded one is an error, and then nothing of the set is kept. Loading a file
// identical to a loaded one again is allowed. A set that goes past one of the limits below is
// refused the same way.
// pb.encode(typeName, table) returns the wire bytes; pb.decode(typeName, bytes) the table.
// pb.types() lists the full names of the loaded message types (sorted, map entries left out);
// pb.clear() forgets every schema.
//
// Tables: fields by name. Integers are Lua numbers that must be whole and in the field's range.
// Lua numbers hold integers exactly up to 2^53, so 64-bit fields decode to numbers up to that
// magnitude and to decimal strings beyond it; encode takes either form for them. Bools are
// booleans, floats and doubles numbers, strings and bytes Lua strings (proto3 strings must be
// UTF-8). Enums encode from a value name or number and decode to the name (to the number for a
// value the enum does not name, which only open proto3 enums accept). Messages are tables,
// repeated fields arrays from 1, maps tables keyed by the key type. Decoded tables hold only
// what is on the wire: unset scalars and empty repeated fields and maps are absent. Extensions
// are not supported; unknown fields in decoded bytes are dropped.
extern "C" int luaopen_pb(lua_State* L);

namespace Tessel {

// The most message types a chain of fields may nest: A holding B holding C is 3. Every type of a
// group that holds itself (a tree node, types holding each other) counts, since protobuf makes
// the prototypes of such a group by recursing through all of it. That recursion takes about
// 450 bytes of stack per type in a plain build and several times that under the address
// sanitizer, so 100 keeps it far from the end of a main thread's stack either way; game
// protocols nest a few levels.
inline constexpr int kPbMaxTypeNesting = 100;

// The longest chain of `import public` from one file (a file with none is 0). Protobuf's build
// time grows with the square of it; game protocols use one level, if any.
inline constexpr int kPbMaxPublicImportDepth = 100;

}  // namespace Tessel
