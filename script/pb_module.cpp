/*
 * Lets Lua encode and decode protobuf messages from schemas loaded at run time. Load turns a
 * serialized descriptor set into a Pool kept in the Lua registry; Encode and Decode find a type
 * there, make a dynamic message and copy between it and Lua tables by reflection. FillMessage and
 * Store walk from table to message, PushMessage and PushValue from message to table. Errors travel
 * as Failure exceptions up to Guarded, which raises them in Lua. A load must pass every check on a
 * new pool before it replaces the old one.
 */
#include "script/pb_module.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/unicode.h"

namespace {

namespace gp = google::protobuf;
using Field = gp::FieldDescriptor;

// The registry belongs to one Lua state, so separate states have separate schemas under this same
// key.
constexpr const char* kRegistryKey = "tessel.pb";
// As deep as protobuf's own parser goes; also stops a table that contains itself.
constexpr int kMaxDepth = 100;

// Thrown inside the module's functions and turned into a Lua error once every C++ object of the
// call is gone.
struct Failure {
    std::string message;
};

// The message carries no function name; Guarded puts "pb.encode: " or the like in front.
[[noreturn]] void Throw(std::string message) {
    throw Failure{std::move(message)};
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The schemas of one Lua state. The files are kept as protos too, so that a load can build a
// whole new pool and replace the old one only when everything in it built.
struct Pool {
    // Keyed by file name, the name that import lines use. Load also compares against these to
    // recognise a file it already has.
    std::map<std::string, gp::FileDescriptorProto> files;
    // The names in the order they were built, which builds them again without error.
    std::vector<std::string> order;
    // Declared after the pool: its prototypes refer to the pool's descriptors.
    std::unique_ptr<gp::DescriptorPool> pool = std::make_unique<gp::DescriptorPool>();
    // Being the last member, it is destroyed first, while the descriptors it uses still exist.
    std::unique_ptr<gp::DynamicMessageFactory> factory =
        std::make_unique<gp::DynamicMessageFactory>(pool.get());
};

// Lua owns the memory of the userdata and frees it by itself, so this runs the destructor alone
// and must not delete.
int CollectPool(lua_State* L) {
    static_cast<Pool*>(lua_touserdata(L, 1))->~Pool();
    return 0;
}

// Returns the Pool of this Lua state and makes it on first use. The registry entry keeps the
// userdata from being collected while the state lives, so the reference stays good for the whole
// call. The stack is left as it was.
Pool& GetPool(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    if (auto* pool = static_cast<Pool*>(lua_touserdata(L, -1))) {
        lua_pop(L, 1);
        return *pool;
    }
    lua_pop(L, 1);
    void* memory = lua_newuserdata(L, sizeof(Pool));
    auto* pool = new (memory) Pool();
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectPool);
    lua_setfield(L, -2, "__gc");
    // With the metatable set, closing the state runs CollectPool and frees the schemas.
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
    return *pool;
}

class Collector : public gp::DescriptorPool::ErrorCollector {
  public:
    void AddError(const std::string& filename, const std::string& element, const gp::Message*,
                  ErrorLocation, const std::string& message) override {
        // The first is the cause; the rest tend to follow from it.
        if (++count == 1) {
            text = filename + (element.empty() ? "" : " (" + element + ")") + ": " + message;
        }
    }
    std::string Text() const {
        // Three errors give the first one's text followed by "(and 2 more errors)".
        return count > 1 ? text + " (and " + std::to_string(count - 1) + " more errors)" : text;
    }

  private:
    std::string text;
    int count = 0;
};

// Builds `name` after the files it imports. Depth first on a stack of its own: a set may chain
// its imports as deep as it has files. `publicDepth` holds, for each built file, its longest
// chain of public imports.
void BuildFile(const std::string& name, const std::map<std::string, gp::FileDescriptorProto>& files,
               gp::DescriptorPool& pool, std::vector<std::string>& built,
               std::map<std::string, int>& publicDepth) {
    struct Pending {
        // Points into `files`, which does not change during the build, so it stays valid when
        // `pending` grows.
        const gp::FileDescriptorProto* file;
        int nextImport;
    };
    std::vector<Pending> pending;
    // The files on the stack at this moment. Meeting one of them again means a cycle of imports.
    std::set<std::string> building;
    auto visit = [&](const std::string& wanted, const std::string& importer) {
        // Already built, through another import or an earlier call: nothing to do. This is why
        // callers may name the same file many times.
        if (pool.FindFileByName(wanted)) {
            return;
        }
        const auto it = files.find(wanted);
        if (it == files.end()) {
            Throw("file " + Quoted(importer) + " imports " + Quoted(wanted) +
                  ", which is not loaded (make the set with --include_imports)");
        }
        // If a.proto imports b.proto and b.proto imports a.proto, the second visit of a.proto ends
        // here; without the test the stack would grow for ever.
        if (!building.insert(wanted).second) {
            Throw("file " + Quoted(wanted) + " imports itself through " + Quoted(importer));
        }
        pending.push_back({&it->second, 0});
    };
    visit(name, name);
    while (!pending.empty()) {
        const gp::FileDescriptorProto& file = *pending.back().file;
        // Advanced before visit, whose push_back may move the elements of `pending`. Each turn
        // handles one import, and the file is built on the turn that finds none left.
        const int next = pending.back().nextImport++;
        if (next < file.dependency_size()) {
            visit(file.dependency(next), file.name());
            continue;
        }
        // Checked before the build, which is what takes the time.
        int depth = 0;
        for (const int index : file.public_dependency()) {
            // A bad index is left to the build to report.
            if (index >= 0 && index < file.dependency_size()) {
                // The imports are built by now, so their depths are known. If a publicly imports b
                // and b publicly imports c, then c has 0, b has 1 and a has 2.
                depth = std::max(depth, publicDepth[file.dependency(index)] + 1);
            }
        }
        if (depth > Tessel::kPbMaxPublicImportDepth) {
            Throw("file " + Quoted(file.name()) + " has public imports more than " +
                  std::to_string(Tessel::kPbMaxPublicImportDepth) + " deep");
        }
        Collector errors;
        if (!pool.BuildFileCollectingErrors(file, &errors)) {
            Throw("cannot load file " + Quoted(file.name()) + ": " + errors.Text());
        }
        // Recorded only after a successful build. `built` thus lists each file after its imports,
        // the order in which Load can repeat the build.
        publicDepth[file.name()] = depth;
        building.erase(file.name());
        built.push_back(file.name());
        pending.pop_back();
    }
}

// Refuses a pool whose message types nest deeper than kPbMaxTypeNesting. The factory makes a
// type's prototype by recursing into every type its fields hold that has none yet, so the
// recursion can go as deep as the longest chain of types, every type of a group that holds
// itself included: the longest path through the strongly connected groups of the type graph,
// each counting its size. Found by Tarjan's algorithm on a stack of its own, which completes a
// group after every group it reaches.
void CheckNesting(const gp::DescriptorPool& pool, const std::vector<std::string>& files) {
    std::vector<const gp::Descriptor*> types;
    for (const std::string& name : files) {
        const gp::FileDescriptor* file = pool.FindFileByName(name);
        for (int i = 0; file && i < file->message_type_count(); ++i) {
            types.push_back(file->message_type(i));
        }
    }
    // The list grows while it is walked, so nested types of nested types are reached without
    // recursion. It is indexed because push_back can invalidate iterators.
    for (size_t i = 0; i < types.size(); ++i) {
        for (int j = 0; j < types[i]->nested_type_count(); ++j) {
            types.push_back(types[i]->nested_type(j));
        }
    }
    // The arrays below are indexed by a type's position in `types`.
    std::unordered_map<const gp::Descriptor*, size_t> indexOf;
    for (size_t i = 0; i < types.size(); ++i) {
        indexOf.emplace(types[i], i);
    }
    constexpr size_t kNone = SIZE_MAX;
    // `order` is the turn in which a type was first entered, and kNone means not yet. `low` is the
    // earliest turn known to be reachable from it within its unfinished group. `group` stays kNone
    // until the group is complete, and `groupDepth` holds the finished result for each group.
    std::vector<size_t> order(types.size(), kNone);
    std::vector<size_t> low(types.size());
    std::vector<size_t> group(types.size(), kNone);
    std::vector<size_t> stackAt(types.size());
    std::vector<size_t> stack;
    std::vector<size_t> groupDepth;
    struct Visit {
        size_t type;
        int nextField;
    };
    std::vector<Visit> visits;
    size_t visited = 0;
    // The type that a field holds, or kNone for a scalar, string or enum. The lookup with at()
    // relies on `files` naming every file of the pool, as Load's `built` does.
    auto held = [&](size_t type, int field) -> size_t {
        const Field* f = types[type]->field(field);
        return f->cpp_type() == Field::CPPTYPE_MESSAGE ? indexOf.at(f->message_type()) : kNone;
    };
    auto enter = [&](size_t type) {
        order[type] = low[type] = visited++;
        stackAt[type] = stack.size();
        stack.push_back(type);
        visits.push_back({type, 0});
    };
    for (size_t root = 0; root < types.size(); ++root) {
        if (order[root] != kNone) {
            continue;
        }
        enter(root);
        while (!visits.empty()) {
            const size_t type = visits.back().type;
            if (visits.back().nextField < types[type]->field_count()) {
                // The field counter moves on before enter, which may reallocate `visits`. When the
                // walk comes back to this type it continues with the next field.
                const size_t next = held(type, visits.back().nextField++);
                if (next == kNone) {
                    continue;
                }
                if (order[next] == kNone) {
                    enter(next);
                } else if (group[next] == kNone) {
                    // `next` is still on the stack, so it can reach this type as well and both
                    // belong to one group. A type whose group is complete is left out, since it
                    // cannot lead back here.
                    low[type] = std::min(low[type], order[next]);
                }
                continue;
            }
            visits.pop_back();
            if (!visits.empty()) {
                // What a held type can reach, its holder can reach too.
                low[visits.back().type] = std::min(low[visits.back().type], low[type]);
            }
            // An earlier type is reachable from this one, so the group is completed later, by its
            // first entered member.
            if (low[type] != order[type]) {
                continue;
            }
            const size_t id = groupDepth.size();
            // Everything from this type to the top of the stack forms the group.
            const size_t first = stackAt[type];
            for (size_t i = first; i < stack.size(); ++i) {
                group[stack[i]] = id;
            }
            // The deepest group held from within this one. Such groups were completed earlier, so
            // their depths are final.
            size_t below = 0;
            for (size_t i = first; i < stack.size(); ++i) {
                for (int f = 0; f < types[stack[i]]->field_count(); ++f) {
                    const size_t next = held(stack[i], f);
                    if (next != kNone && group[next] != id) {
                        below = std::max(below, groupDepth[group[next]]);
                    }
                }
            }
            // Say A holds B, and B holds A and C. C completes first with depth 1. A and B form a
            // group of size 2 with C below it, so the depth is 2 + 1 = 3.
            groupDepth.push_back(stack.size() - first + below);
            stack.resize(first);
            if (groupDepth.back() > static_cast<size_t>(Tessel::kPbMaxTypeNesting)) {
                Throw("message type " + Quoted(types[type]->full_name()) +
                      " nests message types more than " +
                      std::to_string(Tessel::kPbMaxTypeNesting) + " deep through its fields");
            }
        }
    }
}

// Accepts a full name with or without the leading dot that descriptors use: ".game.Login" and
// "game.Login" find the same type.
const gp::Descriptor* FindType(Pool& pool, const char* name) {
    std::string_view text = name;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
    }
    const gp::Descriptor* type = pool.pool->FindMessageTypeByName(std::string(text));
    if (!type) {
        Throw("unknown message type " + Quoted(name));
    }
    return type;
}

// `index` must still refer to the offending value, whose Lua type is named in the message.
[[noreturn]] void WrongType(lua_State* L, int index, const Field* field, const char* expected) {
    Throw("field " + Quoted(field->full_name()) + " expects " + expected + ", got " +
          luaL_typename(L, index));
}

// A whole Lua number in [low, high]; 64-bit fields also take a decimal string.
template <class T>
T ToInteger(lua_State* L, int index, const Field* field, double low, double high) {
    const int type = lua_type(L, index);
    // A double cannot hold every 64-bit integer, so just these types accept text. For 32-bit
    // fields a string is a type error.
    constexpr bool kWide = sizeof(T) == 8;
    if (type == LUA_TSTRING && kWide) {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        T value{};
        // from_chars takes neither spaces nor a plus sign and, for unsigned types, no minus sign.
        // Text left over, as in "12a", is refused by the test on `end`.
        const auto [end, error] = std::from_chars(text, text + length, value);
        if (error == std::errc::result_out_of_range) {
            Throw("value " + std::string(text, length) + " is out of range for field " +
                  Quoted(field->full_name()));
        }
        if (error != std::errc() || end != text + length || length == 0) {
            Throw("field " + Quoted(field->full_name()) + " expects an integer, got the string " +
                  Quoted(std::string_view(text, length)));
        }
        return value;
    }
    if (type != LUA_TNUMBER) {
        WrongType(L, index, field, kWide ? "an integer (number or decimal string)" : "an integer");
    }
    const double number = lua_tonumber(L, index);
    // Refuses infinities, NaN and fractions such as 1.5 before the cast below, which would be
    // undefined or lossy for them.
    if (!std::isfinite(number) || number != std::floor(number)) {
        Throw("field " + Quoted(field->full_name()) + " expects an integer, got " +
              NumberText(number));
    }
    // `high` of the 64-bit types is 2^63 or 2^64, which no value reaches.
    if (number < low || (kWide ? number >= high : number > high)) {
        Throw("value " + NumberText(number) + " is out of range for field " +
              Quoted(field->full_name()));
    }
    return static_cast<T>(number);
}

double ToNumber(lua_State* L, int index, const Field* field) {
    if (lua_type(L, index) != LUA_TNUMBER) {
        WrongType(L, index, field, "a number");
    }
    return lua_tonumber(L, index);
}

// Numbers are not converted to text: a number in a string field is an error. Embedded zero bytes
// are kept, because the length comes from Lua.
std::string ToString(lua_State* L, int index, const Field* field) {
    if (lua_type(L, index) != LUA_TSTRING) {
        WrongType(L, index, field,
                  field->type() == Field::TYPE_BYTES ? "bytes (a string)" : "a string");
    }
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    std::string value(text, length);
    // Proto3 requires its string fields to be UTF-8. Bytes fields and proto2 strings go through as
    // they are.
    if (field->type() == Field::TYPE_STRING &&
        field->file()->syntax() == gp::FileDescriptor::SYNTAX_PROTO3 &&
        !engine::IsValidUtf8(value)) {
        Throw("field " + Quoted(field->full_name()) + " expects UTF-8 text");
    }
    return value;
}

// Takes the name of a value or its number. PushValue gives back names where it can, so a decoded
// enum can be encoded again.
int ToEnum(lua_State* L, int index, const Field* field) {
    const gp::EnumDescriptor* type = field->enum_type();
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* name = lua_tostring(L, index);
        const gp::EnumValueDescriptor* value = type->FindValueByName(name);
        if (!value) {
            Throw("unknown value " + Quoted(name) + " of enum " + Quoted(type->full_name()) +
                  " for field " + Quoted(field->full_name()));
        }
        return value->number();
    }
    if (lua_type(L, index) != LUA_TNUMBER) {
        WrongType(L, index, field, "an enum value name or number");
    }
    // The lowest and highest int32 are the bounds, since an enum value is a 32-bit signed number.
    const int number = ToInteger<int32_t>(L, index, field, INT32_MIN, INT32_MAX);
    // Closed (proto2) enums keep values they do not name out of the field.
    if (type->file()->syntax() != gp::FileDescriptor::SYNTAX_PROTO3 &&
        !type->FindValueByNumber(number)) {
        Throw("enum " + Quoted(type->full_name()) + " has no value " + std::to_string(number) +
              " (field " + Quoted(field->full_name()) + ")");
    }
    return number;
}

void FillMessage(lua_State* L, int index, gp::Message& message, int depth);

// Sets the singular field, or appends to the repeated one, from the Lua value at `index`.
void Store(lua_State* L, int index, gp::Message& message, const Field* field, int depth) {
    const gp::Reflection* r = message.GetReflection();
    const bool add = field->is_repeated();
    switch (field->cpp_type()) {
        case Field::CPPTYPE_INT32: {
            const auto v = ToInteger<int32_t>(L, index, field, INT32_MIN, INT32_MAX);
            add ? r->AddInt32(&message, field, v) : r->SetInt32(&message, field, v);
            break;
        }
        case Field::CPPTYPE_UINT32: {
            const auto v = ToInteger<uint32_t>(L, index, field, 0, UINT32_MAX);
            add ? r->AddUInt32(&message, field, v) : r->SetUInt32(&message, field, v);
            break;
        }
        case Field::CPPTYPE_INT64: {
            const auto v = ToInteger<int64_t>(L, index, field, -0x1p63, 0x1p63);
            add ? r->AddInt64(&message, field, v) : r->SetInt64(&message, field, v);
            break;
        }
        case Field::CPPTYPE_UINT64: {
            const auto v = ToInteger<uint64_t>(L, index, field, 0, 0x1p64);
            add ? r->AddUInt64(&message, field, v) : r->SetUInt64(&message, field, v);
            break;
        }
        case Field::CPPTYPE_DOUBLE: {
            const double v = ToNumber(L, index, field);
            add ? r->AddDouble(&message, field, v) : r->SetDouble(&message, field, v);
            break;
        }
        case Field::CPPTYPE_FLOAT: {
            const double v = ToNumber(L, index, field);
            // A finite double such as 1e39 does not fit a float and is refused rather than stored
            // wrongly. Infinities and NaN are valid float values and pass.
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
                Throw("value " + NumberText(v) + " is out of range for field " +
                      Quoted(field->full_name()));
            }
            const auto f = static_cast<float>(v);
            add ? r->AddFloat(&message, field, f) : r->SetFloat(&message, field, f);
            break;
        }
        case Field::CPPTYPE_BOOL: {
            if (lua_type(L, index) != LUA_TBOOLEAN) {
                WrongType(L, index, field, "a boolean");
            }
            const bool v = lua_toboolean(L, index) != 0;
            add ? r->AddBool(&message, field, v) : r->SetBool(&message, field, v);
            break;
        }
        case Field::CPPTYPE_STRING: {
            std::string v = ToString(L, index, field);
            add ? r->AddString(&message, field, std::move(v))
                : r->SetString(&message, field, std::move(v));
            break;
        }
        case Field::CPPTYPE_ENUM: {
            const int v = ToEnum(L, index, field);
            add ? r->AddEnumValue(&message, field, v) : r->SetEnumValue(&message, field, v);
            break;
        }
        case Field::CPPTYPE_MESSAGE: {
            if (lua_type(L, index) != LUA_TTABLE) {
                WrongType(L, index, field, "a table");
            }
            // The message owns the child, whether appended or made in place, so nothing here frees
            // it.
            gp::Message* child =
                add ? r->AddMessage(&message, field) : r->MutableMessage(&message, field);
            FillMessage(L, index, *child, depth + 1);
            break;
        }
    }
}

// On the wire a map is a repeated message with a key and a value, and reflection shows it so. Each
// pair of the Lua table becomes one such entry, filled by Store like any other message.
void StoreMap(lua_State* L, int index, gp::Message& message, const Field* field, int depth) {
    const Field* keyField = field->message_type()->map_key();
    const Field* valueField = field->message_type()->map_value();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int top = lua_gettop(L);
        gp::Message* entry = message.GetReflection()->AddMessage(&message, field);
        // Number keys are read with lua_tonumber only: converting a key in place would break
        // the traversal.
        Store(L, top - 1, *entry, keyField, depth);
        Store(L, top, *entry, valueField, depth);
        // Pops the value and keeps the key, which lua_next needs to find the next pair.
        lua_pop(L, 1);
    }
}

// Counts the pairs of the table and compares the count with its length before storing anything.
// {1, nil, 3} has two pairs while its length is 1 or 3, so it is refused either way, and {1, 2, x
// = 3} has three pairs against a length of 2.
void StoreRepeated(lua_State* L, int index, gp::Message& message, const Field* field, int depth) {
    const size_t length = lua_objlen(L, index);
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        ++count;
        lua_pop(L, 1);
    }
    if (count != length) {
        Throw("field " + Quoted(field->full_name()) + " expects an array (keys 1 to n only)");
    }
    for (size_t i = 1; i <= length; ++i) {
        // Read by index, not with lua_next, whose order is not defined: the elements must keep
        // their order.
        lua_rawgeti(L, index, static_cast<int>(i));
        Store(L, lua_gettop(L), message, field, depth);
        lua_pop(L, 1);
    }
}

// Copies the table at the absolute index `index` into `message`, one field for each key. Encode
// starts at depth 0, and a table that contains itself is stopped at depth 101. A key that names no
// field is an error, so a misspelt name does not vanish silently.
void FillMessage(lua_State* L, int index, gp::Message& message, int depth) {
    const gp::Descriptor* type = message.GetDescriptor();
    if (depth > kMaxDepth) {
        Throw("message " + Quoted(type->full_name()) + " is nested more than " +
              std::to_string(kMaxDepth) + " levels deep");
    }
    // Every level leaves its key and value on the stack while it descends, so each one has to
    // reserve room of its own.
    if (!lua_checkstack(L, 8)) {
        Throw("out of Lua stack");
    }
    const gp::Reflection* r = message.GetReflection();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const int value = lua_gettop(L);
        // Tested before lua_tostring, which would turn a number key into a string in place and
        // confuse lua_next.
        if (lua_type(L, value - 1) != LUA_TSTRING) {
            Throw("message " + Quoted(type->full_name()) + " has a key that is not a field name (" +
                  luaL_typename(L, value - 1) + ")");
        }
        const char* name = lua_tostring(L, value - 1);
        const Field* field = type->FindFieldByName(name);
        if (!field) {
            Throw("unknown field " + Quoted(name) + " in message type " +
                  Quoted(type->full_name()));
        }
        // Setting a second member would silently clear the first, and the order of lua_next would
        // decide which one survives. The "real" variant leaves out the one-field oneofs that stand
        // behind proto3 optional fields.
        if (const gp::OneofDescriptor* oneof = field->real_containing_oneof();
            oneof && r->HasOneof(message, oneof)) {
            Throw("fields " + Quoted(r->GetOneofFieldDescriptor(message, oneof)->name()) + " and " +
                  Quoted(field->name()) + " of oneof " + Quoted(oneof->full_name()) +
                  " are both set");
        }
        if (field->is_map()) {
            if (lua_type(L, value) != LUA_TTABLE) {
                WrongType(L, value, field, "a table (map)");
            }
            // The entry message counts as a level of its own. A message value in a map at depth 0
            // is therefore filled at depth 2.
            StoreMap(L, value, message, field, depth + 1);
        } else if (field->is_repeated()) {
            if (lua_type(L, value) != LUA_TTABLE) {
                WrongType(L, value, field, "a table (array)");
            }
            StoreRepeated(L, value, message, field, depth);
        } else {
            Store(L, value, message, field, depth);
        }
        lua_pop(L, 1);
    }
}

// Pushes a number where a double is exact and a decimal string beyond that: 9007199254740992
// (2^53) is a number, 9007199254740993 the string "9007199254740993". ToInteger reads both forms
// back, so 64-bit values survive a round trip.
template <class T>
void PushInteger(lua_State* L, T value) {
    // Compared as integers: the conversion to double would round 2^53 + 1 into range.
    constexpr auto kExact = T{1} << 53;
    bool exact = value <= kExact;
    if constexpr (std::is_signed_v<T>) {
        // Only signed types need the lower bound; for an unsigned one, negating kExact would wrap
        // round.
        exact = exact && value >= -kExact;
    }
    if (exact) {
        lua_pushnumber(L, static_cast<double>(value));
    } else {
        const std::string text = std::to_string(value);
        lua_pushlstring(L, text.data(), text.size());
    }
}

void PushMessage(lua_State* L, const gp::Message& message, int depth);

// Pushes the singular field, or element `i` of the repeated one.
void PushValue(lua_State* L, const gp::Message& m, const Field* field, int i, int depth) {
    const gp::Reflection* r = m.GetReflection();
    const bool at = field->is_repeated();
    switch (field->cpp_type()) {
        case Field::CPPTYPE_INT32:
            lua_pushnumber(L, at ? r->GetRepeatedInt32(m, field, i) : r->GetInt32(m, field));
            break;
        case Field::CPPTYPE_UINT32:
            lua_pushnumber(L, at ? r->GetRepeatedUInt32(m, field, i) : r->GetUInt32(m, field));
            break;
        case Field::CPPTYPE_INT64:
            PushInteger(L, at ? r->GetRepeatedInt64(m, field, i) : r->GetInt64(m, field));
            break;
        case Field::CPPTYPE_UINT64:
            PushInteger(L, at ? r->GetRepeatedUInt64(m, field, i) : r->GetUInt64(m, field));
            break;
        case Field::CPPTYPE_DOUBLE:
            lua_pushnumber(L, at ? r->GetRepeatedDouble(m, field, i) : r->GetDouble(m, field));
            break;
        case Field::CPPTYPE_FLOAT:
            lua_pushnumber(L, at ? r->GetRepeatedFloat(m, field, i) : r->GetFloat(m, field));
            break;
        case Field::CPPTYPE_BOOL:
            lua_pushboolean(L, at ? r->GetRepeatedBool(m, field, i) : r->GetBool(m, field));
            break;
        case Field::CPPTYPE_STRING: {
            std::string scratch;
            // `text` may refer to `scratch` or to the message itself, so `scratch` has to live
            // until the push. The explicit length keeps zero bytes.
            const std::string& text = at ? r->GetRepeatedStringReference(m, field, i, &scratch)
                                         : r->GetStringReference(m, field, &scratch);
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case Field::CPPTYPE_ENUM: {
            const int number =
                at ? r->GetRepeatedEnumValue(m, field, i) : r->GetEnumValue(m, field);
            // Open enums can carry numbers that the schema does not name. They are pushed as
            // numbers, which ToEnum accepts for proto3 enums.
            if (const gp::EnumValueDescriptor* value =
                    field->enum_type()->FindValueByNumber(number)) {
                lua_pushstring(L, value->name().c_str());
            } else {
                lua_pushnumber(L, number);
            }
            break;
        }
        case Field::CPPTYPE_MESSAGE:
            PushMessage(L, at ? r->GetRepeatedMessage(m, field, i) : r->GetMessage(m, field),
                        depth + 1);
            break;
    }
}

// Leaves a new table on the stack, keyed by field name. The depth test bounds the recursion
// between this and PushValue for data nested by the sender.
void PushMessage(lua_State* L, const gp::Message& message, int depth) {
    if (depth > kMaxDepth || !lua_checkstack(L, 8)) {
        Throw("message " + Quoted(message.GetDescriptor()->full_name()) + " is nested too deep");
    }
    const gp::Reflection* r = message.GetReflection();
    std::vector<const Field*> fields;
    // Lists the fields that are set. A proto3 scalar without presence that holds its default, such
    // as 0, is absent, so the script sees nil for it, and empty repeated fields get no table.
    r->ListFields(message, &fields);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const Field* field : fields) {
        // Extensions are not found by FindFieldByName either, so Encode would refuse the key.
        if (field->is_extension()) {
            continue;
        }
        lua_pushstring(L, field->name().c_str());
        const int size = field->is_repeated() ? r->FieldSize(message, field) : 0;
        if (field->is_map()) {
            const Field* keyField = field->message_type()->map_key();
            const Field* valueField = field->message_type()->map_value();
            lua_createtable(L, 0, size);
            for (int i = 0; i < size; ++i) {
                const gp::Message& entry = r->GetRepeatedMessage(message, field, i);
                PushValue(L, entry, keyField, -1, depth);
                PushValue(L, entry, valueField, -1, depth);
                // Takes the key and value off and stores them in the map's table at -3. A 64-bit
                // key beyond 2^53 is a string key there.
                lua_rawset(L, -3);
            }
        } else if (field->is_repeated()) {
            lua_createtable(L, size, 0);
            for (int i = 0; i < size; ++i) {
                PushValue(L, message, field, i, depth);
                // Protobuf counts elements from 0, Lua arrays from 1.
                lua_rawseti(L, -2, i + 1);
            }
        } else {
            PushValue(L, message, field, -1, depth);
        }
        lua_rawset(L, -3);
    }
}

// Adds the files of a serialized descriptor set to those already loaded and returns true.
// Everything is built again in a new pool, so a failure at any point leaves the loaded schemas as
// they were.
int Load(lua_State* L) {
    size_t length = 0;
    // Raises a Lua error by itself on a wrong argument, so it stands before the first C++ object
    // whose destructor must run.
    const char* bytes = luaL_checklstring(L, 1, &length);
    Pool& state = GetPool(L);
    gp::FileDescriptorSet set;
    // ParseFromArray takes an int, so a longer input has to be refused before the cast.
    if (length > INT_MAX || !set.ParseFromArray(bytes, static_cast<int>(length))) {
        Throw("malformed descriptor set (not a serialized google.protobuf.FileDescriptorSet)");
    }
    // A copy: the files of this set are added here, and the state sees them only at the end.
    std::map<std::string, gp::FileDescriptorProto> files = state.files;
    for (const gp::FileDescriptorProto& file : set.file()) {
        if (file.name().empty()) {
            Throw("a file of the descriptor set has no name");
        }
        // The same file may come again, as when two sets include a common import. It is accepted
        // if its serialized form is identical and refused if it differs.
        const auto [it, added] = files.try_emplace(file.name(), file);
        if (!added && it->second.SerializeAsString() != file.SerializeAsString()) {
            Throw("conflicting redefinition of file " + Quoted(file.name()));
        }
    }
    auto pool = std::make_unique<gp::DescriptorPool>();
    std::vector<std::string> built;
    std::map<std::string, int> publicDepth;
    // The loaded files first, so that a new file that clashes with one is the one blamed.
    for (const std::string& name : state.order) {
        BuildFile(name, files, *pool, built, publicDepth);
    }
    for (const gp::FileDescriptorProto& file : set.file()) {
        // Files already built, as imports or from earlier loads, return at once.
        BuildFile(file.name(), files, *pool, built, publicDepth);
    }
    // Before any prototype is made, since making one is the recursion this check bounds.
    CheckNesting(*pool, built);
    auto factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
    // From here on only moves are left. The old factory goes before the old pool, whose
    // descriptors its prototypes use. The new factory's pointer stays right, because moving a
    // unique_ptr does not move the pool.
    state.factory.reset();
    state.pool = std::move(pool);
    state.factory = std::move(factory);
    state.files = std::move(files);
    state.order = std::move(built);
    lua_pushboolean(L, 1);
    return 1;
}

// Takes a type name and a table and returns the serialized bytes as a Lua string.
int Encode(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    Pool& state = GetPool(L);
    const gp::Descriptor* type = FindType(state, name);
    // The prototype belongs to the factory, while New gives a message that the caller owns.
    std::unique_ptr<gp::Message> message(state.factory->GetPrototype(type)->New());
    FillMessage(L, 2, *message, 0);
    // Concerns proto2 required fields. Tested here so that the error can list the missing ones.
    if (!message->IsInitialized()) {
        Throw("message type " + Quoted(type->full_name()) +
              " is missing required fields: " + message->InitializationErrorString());
    }
    std::string bytes;
    // The partial form is enough, since the required fields were checked above.
    if (!message->SerializePartialToString(&bytes)) {
        Throw("message of type " + Quoted(type->full_name()) + " is too large");
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// Takes a type name and the bytes and returns a table. Fields of the data that the schema does not
// know are left out of it.
int Decode(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 2, &length);
    Pool& state = GetPool(L);
    const gp::Descriptor* type = FindType(state, name);
    std::unique_ptr<gp::Message> message(state.factory->GetPrototype(type)->New());
    // Parsed with the partial form so that missing required fields get their own message below
    // instead of being reported as malformed bytes.
    if (length > INT_MAX || !message->ParsePartialFromArray(bytes, static_cast<int>(length))) {
        Throw("malformed bytes for message type " + Quoted(type->full_name()));
    }
    if (!message->IsInitialized()) {
        Throw("message type " + Quoted(type->full_name()) +
              " is missing required fields: " + message->InitializationErrorString());
    }
    PushMessage(L, *message, 0);
    return 1;
}

// Adds the type and the types nested in it. Map entry types are skipped: they are generated for
// map fields and not written by the schema's author.
void CollectTypes(const gp::Descriptor* type, std::vector<std::string>& names) {
    if (type->options().map_entry()) {
        return;
    }
    names.push_back(type->full_name());
    for (int i = 0; i < type->nested_type_count(); ++i) {
        CollectTypes(type->nested_type(i), names);
    }
}

int Types(lua_State* L) {
    Pool& state = GetPool(L);
    std::vector<std::string> names;
    for (const auto& [name, proto] : state.files) {
        const gp::FileDescriptor* file = state.pool->FindFileByName(name);
        for (int i = 0; file && i < file->message_type_count(); ++i) {
            CollectTypes(file->message_type(i), names);
        }
    }
    // Sorted over all files, so the result does not depend on how the types are spread among them.
    std::sort(names.begin(), names.end());
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (size_t i = 0; i < names.size(); ++i) {
        lua_pushlstring(L, names[i].data(), names[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    return 1;
}

// Puts the state back to having no schemas. The new pool and factory are made first, so a failed
// allocation leaves the old ones in place.
int Clear(lua_State* L) {
    Pool& state = GetPool(L);
    auto pool = std::make_unique<gp::DescriptorPool>();
    auto factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
    // The factory goes first, as in Load: its prototypes refer to the pool being replaced.
    state.factory.reset();
    state.pool = std::move(pool);
    state.factory = std::move(factory);
    state.files.clear();
    state.order.clear();
    return 0;
}

// Runs `body` so that its failures become Lua errors ("pb.encode: ...") only after its C++
// objects are destroyed. Lua's own errors are not caught here.
template <int (*Body)(lua_State*)>
int Guarded(lua_State* L, const char* function) {
    // -1 marks a failure, as no body returns a negative count. In that case the message is on top
    // of the stack.
    int results = -1;
    try {
        results = Body(L);
    } catch (const Failure& failure) {
        lua_pushfstring(L, "%s: %s", function, failure.message.c_str());
    } catch (const std::exception& error) {
        lua_pushfstring(L, "%s: %s", function, error.what());
    }
    if (results < 0) {
        // Outside the catch blocks on purpose: lua_error does not return, and by now the exception
        // object is gone too.
        return lua_error(L);
    }
    return results;
}

int LuaLoad(lua_State* L) {
    return Guarded<Load>(L, "pb.load");
}
int LuaEncode(lua_State* L) {
    return Guarded<Encode>(L, "pb.encode");
}
int LuaDecode(lua_State* L) {
    return Guarded<Decode>(L, "pb.decode");
}
int LuaTypes(lua_State* L) {
    return Guarded<Types>(L, "pb.types");
}
int LuaClear(lua_State* L) {
    return Guarded<Clear>(L, "pb.clear");
}

// The pair of null pointers ends the list for luaL_register.
const luaL_Reg kFunctions[] = {{"load", LuaLoad},   {"encode", LuaEncode}, {"decode", LuaDecode},
                               {"types", LuaTypes}, {"clear", LuaClear},   {nullptr, nullptr}};

}  // namespace

// Makes the Pool at once, so it exists before a script calls the module. luaL_register creates the
// global table "pb", records it in package.loaded and leaves it on the stack as the result.
extern "C" int luaopen_pb(lua_State* L) {
    GetPool(L);
    luaL_register(L, "pb", kFunctions);
    return 1;
}
