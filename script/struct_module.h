#pragma once

struct lua_State;

// The scripts' `struct` module: struct.pack(fmt, ...), struct.unpack(fmt, data [, init]) and
// struct.size(fmt) over binary strings.
//
// Format: an optional byte order at any point ("<" little, ">" big, "=" native, "!n" align to
// at most n bytes, 8 without n); "b"/"B" 1-byte, "h"/"H" 2-byte, "l"/"L" 8-byte, "i"/"I" with
// an optional size 1..8 (4 without), signed in lower case; "f" float, "d" double; "cN" a string
// of exactly N bytes ("c" alone is one byte); "s" a zero-terminated string; "x" one zero byte of
// padding; spaces are ignored. unpack returns the values and then the position after them.
extern "C" int luaopen_struct(lua_State* L);
