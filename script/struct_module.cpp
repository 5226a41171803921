/*
 * Converts Lua values to binary strings and back under a format string of one-letter options.
 * Pack, Unpack and Size walk the format left to right: ItemSize consumes an option with its digits
 * and updates the Header, Padding gives the gap before an aligned item, and the item is then
 * written, read or counted. The Header is local to a call, so byte order and alignment start from
 * the defaults again and a change affects just the options after it. Numbers pass through
 * PutInteger and GetInteger, floating-point ones as their bit patterns.
 */
#include "script/struct_module.h"

#include <lua.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Header {
    bool little = std::endian::native == std::endian::little;
    // With 1 here Padding returns 0, so items are packed tightly until the format gives a '!'
    // option.
    size_t align = 1;
};

// Errors are raised as Lua errors through these helpers only, never with C++ objects alive.
[[noreturn]] void Fail(lua_State* L, const char* format, int value = 0, const char* text = "") {
    // Both extra arguments go along on each call, the int first, so a format may use one %d or %c
    // and after it one %s.
    luaL_error(L, format, value, text);
    std::abort();  // luaL_error does not return
}

// Moves fmt past the digits it reads; without a digit fmt stays put and fallback is returned, so
// "i" means 4 bytes and "i2" means 2.
int ReadSize(lua_State* L, const char*& fmt, int fallback) {
    if (*fmt < '0' || *fmt > '9') {
        return fallback;
    }
    long size = 0;
    while (*fmt >= '0' && *fmt <= '9') {
        size = size * 10 + (*fmt++ - '0');
        // Testing after each digit prevents overflow: size is at most 2^24 before the next step,
        // which then yields less than 2^28.
        if (size > 1 << 24) {
            Fail(L, "struct: size too large in format");
        }
    }
    return static_cast<int>(size);
}

// The size of one item ("s" has none fixed: 0); options that take no room give 0 as well.
size_t ItemSize(lua_State* L, char option, const char*& fmt, Header& h) {
    // Call this once per option and before Padding, because it advances fmt and may change h for
    // the items that follow.
    switch (option) {
        case 'b':
        case 'B':
        case 'x':
            return 1;
        case 'h':
        case 'H':
            return 2;
        case 'l':
        case 'L':
            return 8;
        case 'f':
            return sizeof(float);
        case 'd':
            return sizeof(double);
        case 'i':
        case 'I': {
            const int size = ReadSize(L, fmt, 4);
            // Eight is the limit because values travel in a uint64_t and PutInteger's buffer holds
            // 8 bytes.
            if (size < 1 || size > 8) {
                Fail(L, "struct: integral size %d is out of limits [1,8]", size);
            }
            return static_cast<size_t>(size);
        }
        case 'c':
            return static_cast<size_t>(ReadSize(L, fmt, 1));
        case 's':
        case ' ':
            return 0;
        case '<':
            h.little = true;
            return 0;
        case '>':
            h.little = false;
            return 0;
        case '=':
            h.little = std::endian::native == std::endian::little;
            return 0;
        case '!': {
            const int align = ReadSize(L, fmt, 8);
            // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4
            // and is refused.
            if (align < 1 || align > 8 || (align & (align - 1)) != 0) {
                Fail(L, "struct: alignment %d is not a power of 2 up to 8", align);
            }
            h.align = static_cast<size_t>(align);
            return 0;
        }
        default:
            Fail(L, "struct: invalid format option '%c'", option);
    }
}

bool Aligned(char option) {
    // strchr would also match a zero character, but the callers' loops stop at the format's end
    // before passing one.
    return std::strchr("bBhHlLiIfd", option) != nullptr;
}

// An item is aligned to the smaller of its size and h.align. At position 5, a 4-byte item under
// "!8" gets (4 - 1) % 4 = 3 bytes; the outer remainder turns a full step of 4 into 0 when the
// position already fits.
size_t Padding(size_t position, size_t size, const Header& h) {
    const size_t align = size < h.align ? size : h.align;
    if (align <= 1) {
        return 0;
    }
    return (align - position % align) % align;
}

// Writes the low size bytes of value and drops the rest, so size must not exceed 8. 0x0102 in 2
// bytes becomes 02 01 when little, 01 02 otherwise.
void PutInteger(luaL_Buffer* b, uint64_t value, size_t size, bool little) {
    char bytes[8];
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
        bytes[little ? i : size - 1 - i] = byte;
    }
    luaL_addlstring(b, bytes, size);
}

// Starts at the most significant byte, which is the last one in little-endian data, and shifts the
// others in below it.
uint64_t GetInteger(const char* data, size_t size, bool little) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[little ? size - 1 - i : i]);
        value = (value << 8) | byte;
    }
    return value;
}

void CheckRange(lua_State* L, int arg, double number, size_t size, bool isSigned) {
    const double bits = static_cast<double>(8 * size);
    const double low = isSigned ? -std::ldexp(1.0, static_cast<int>(bits) - 1) : 0.0;
    const double high = isSigned ? std::ldexp(1.0, static_cast<int>(bits) - 1)
                                 : std::ldexp(1.0, static_cast<int>(bits));
    // The upper bound is exclusive because 2^63 - 1 has no exact double; one signed byte accepts
    // -128 up to but not including 128. Negating the whole test also rejects NaN.
    if (!(number >= low && number < high)) {
        luaL_argerror(L, arg, "integer out of range for its format");
    }
}

int Pack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    Header h;
    int arg = 2;
    size_t position = 0;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (*fmt) {
        const char option = *fmt++;
        size_t size = ItemSize(L, option, fmt, h);
        if (Aligned(option)) {
            for (size_t pad = Padding(position, size, h); pad > 0; --pad, ++position) {
                luaL_addchar(&b, '\0');
            }
        }
        switch (option) {
            case 'b':
            case 'B':
            case 'h':
            case 'H':
            case 'l':
            case 'L':
            case 'i':
            case 'I': {
                // The fraction is cut before the range check, so 255.9 fits 'B' as 255 and -0.5
                // becomes zero.
                const double number = std::trunc(luaL_checknumber(L, arg));
                // Lowercase letters follow uppercase ones in ASCII, so this picks b, h, l and i as
                // the signed options.
                const bool isSigned = option >= 'a';
                CheckRange(L, arg, number, size, isSigned);
                // A negative double converted straight to an unsigned type is undefined, hence the
                // step through int64_t. -2 becomes 0xFF...FE, whose low bytes are its two's
                // complement form at any size.
                const uint64_t value = isSigned && number < 0
                                           ? static_cast<uint64_t>(static_cast<int64_t>(number))
                                           : static_cast<uint64_t>(number);
                PutInteger(&b, value, size, h.little);
                ++arg;
                break;
            }
            case 'f':
            case 'd': {
                const double number = luaL_checknumber(L, arg++);
                uint64_t raw = 0;
                if (option == 'f') {
                    raw = std::bit_cast<uint32_t>(static_cast<float>(number));
                } else {
                    raw = std::bit_cast<uint64_t>(number);
                }
                PutInteger(&b, raw, size, h.little);
                break;
            }
            case 'c': {
                size_t length = 0;
                const char* text = luaL_checklstring(L, arg, &length);
                // A longer string is cut to size, a shorter one is an error rather than being
                // padded.
                if (length < size) {
                    luaL_argerror(L, arg, "string is shorter than its format size");
                }
                luaL_addlstring(&b, text, size);
                ++arg;
                break;
            }
            case 's': {
                size_t length = 0;
                const char* text = luaL_checklstring(L, arg, &length);
                // Unpack ends an 's' item at the first zero byte, so an embedded one would shift
                // everything read after it.
                if (std::memchr(text, '\0', length)) {
                    luaL_argerror(L, arg, "string for 's' contains a zero byte");
                }
                luaL_addlstring(&b, text, length);
                luaL_addchar(&b, '\0');
                // ItemSize gave 0 for 's'; the real length with its terminator keeps position
                // right for later padding.
                size = length + 1;
                ++arg;
                break;
            }
            case 'x':
                luaL_addchar(&b, '\0');
                break;
            default:
                break;
        }
        position += size;
    }
    luaL_pushresult(&b);
    return 1;
}

int Unpack(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    size_t length = 0;
    const char* data = luaL_checklstring(L, 2, &length);
    const lua_Integer init = luaL_optinteger(L, 3, 1);
    // length + 1 is allowed and means the end of the data, where a format that reads nothing still
    // succeeds.
    if (init < 1 || static_cast<size_t>(init) > length + 1) {
        luaL_argerror(L, 3, "initial position out of the string");
    }
    size_t position = static_cast<size_t>(init) - 1;
    Header h;
    int results = 0;
    while (*fmt) {
        const char option = *fmt++;
        size_t size = ItemSize(L, option, fmt, h);
        if (Aligned(option)) {
            // Padding counts from the start of the data, not from init.
            position += Padding(position, size, h);
        }
        // Padding can carry position past the end, so that is tested first; otherwise length -
        // position would wrap around to a huge value.
        if (option != 's' && (position > length || size > length - position)) {
            Fail(L, "struct: data string too short for format option '%c'", option);
        }
        // Makes room for this item's result and for the final position pushed after the loop.
        luaL_checkstack(L, 2, "too many results");
        switch (option) {
            case 'b':
            case 'B':
            case 'h':
            case 'H':
            case 'l':
            case 'L':
            case 'i':
            case 'I': {
                uint64_t value = GetInteger(data + position, size, h.little);
                // 0xFFFE read as 2 bytes has bit 15 set, so the upper 48 bits are filled and the
                // result is -2. Eight-byte values need no extension, and shifting by 64 would be
                // undefined.
                if (option >= 'a' && size < 8 && (value >> (8 * size - 1)) != 0) {
                    value |= ~uint64_t{0} << (8 * size);  // sign extension
                }
                lua_pushnumber(L, option >= 'a'
                                      ? static_cast<lua_Number>(static_cast<int64_t>(value))
                                      : static_cast<lua_Number>(value));
                ++results;
                break;
            }
            case 'f':
                lua_pushnumber(L, std::bit_cast<float>(static_cast<uint32_t>(
                                      GetInteger(data + position, size, h.little))));
                ++results;
                break;
            case 'd':
                lua_pushnumber(L,
                               std::bit_cast<double>(GetInteger(data + position, size, h.little)));
                ++results;
                break;
            case 'c':
                lua_pushlstring(L, data + position, size);
                ++results;
                break;
            case 's': {
                const void* end = position < length
                                      ? std::memchr(data + position, '\0', length - position)
                                      : nullptr;
                if (!end) {
                    Fail(L, "struct: unfinished string in data");
                }
                // Counts the terminator so that position steps over it, while the pushed string
                // leaves it out: "ab" and its zero byte take 3.
                size = static_cast<size_t>(static_cast<const char*>(end) - (data + position)) + 1;
                lua_pushlstring(L, data + position, size - 1);
                ++results;
                break;
            }
            default:
                break;
        }
        position += size;
    }
    // The last result is the 1-based position of the next unread byte, usable as the third
    // argument of a following call.
    lua_pushinteger(L, static_cast<lua_Integer>(position + 1));
    return results + 1;
}

// Follows the same steps as Pack without values: "!4bi4" counts 1 byte, 3 of padding and 4 more,
// giving 8.
int Size(lua_State* L) {
    const char* fmt = luaL_checkstring(L, 1);
    Header h;
    size_t position = 0;
    while (*fmt) {
        const char option = *fmt++;
        const size_t size = ItemSize(L, option, fmt, h);
        if (option == 's') {
            Fail(L, "struct: options of variable size ('s') are not valid for size");
        }
        if (Aligned(option)) {
            position += Padding(position, size, h);
        }
        position += size;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(position));
    return 1;
}

const luaL_Reg kFunctions[] = {
    {"pack", Pack}, {"unpack", Unpack}, {"size", Size}, {nullptr, nullptr}};

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
    // luaL_register leaves the module table on the stack, and that table is the one value
    // returned.
    luaL_register(L, "struct", kFunctions);
    return 1;
}
