/*
 * Checks the Lua module pb, which loads serialised descriptor sets at run time and turns Lua
 * tables into protobuf bytes and back. Helpers build the descriptors, and the sets go to Lua as
 * global byte strings that the chunks hand to pb.load before they encode or decode. Round trips
 * stay within Lua, while PbCppTest compares the bytes with protobuf's own reflection, which would
 * show an error that encode and decode share. The other tests cover refusals (bad values, bad
 * sets, import cycles, depth limits) and check that a refused call leaves the loaded types usable.
 */
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/game_object.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "lua/error.h"
#include "lua/state.h"
#include "script/lua_manager.h"
#include "script/pb_module.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace gp = google::protobuf;

// Returns one field in protobuf text format, ending in a space so that calls can be joined with +.
// Field("id", 1, "INT32") gives name 'id', number 1, LABEL_OPTIONAL and TYPE_INT32. `extra`
// carries what some kinds need besides: type_name for messages and enums, oneof_index for members
// of a oneof.
std::string Field(const char* name, int number, const char* type, const char* label = "OPTIONAL",
                  const char* extra = "") {
    return std::string("field { name: '") + name + "' number: " + std::to_string(number) +
           " label: LABEL_" + label + " type: TYPE_" + type + " " + extra + " } ";
}

// A map field is described as a repeated message whose nested type has key = 1, value = 2 and the
// map_entry option. The entry's name has to follow from the field's name, or the descriptor pool
// rejects the file: by_id needs ByIdEntry.
std::string MapEntry(const char* name, const char* keyType, const char* valueType,
                     const char* valueExtra = "") {
    return std::string("nested_type { name: '") + name + "' " + Field("key", 1, keyType) +
           Field("value", 2, valueType, "OPTIONAL", valueExtra) + "options { map_entry: true } } ";
}

// A parse failure is reported with the text but does not stop the test, so the caller may then go
// on with an incomplete descriptor.
gp::FileDescriptorProto File(const std::string& text) {
    gp::FileDescriptorProto file;
    EXPECT_TRUE(gp::TextFormat::ParseFromString(text, &file)) << text;
    return file;
}

// A proto2 file with every kind of field, as protoc would describe it.
gp::FileDescriptorProto KindsFile() {
    // The fields name and code share oneof 0, whose declaration may come after them in the text.
    // Color has no value 0 and is closed, so only 1 to 3 can be encoded. Strict has a required
    // field, and Node holds itself, which lets a Lua table nest to any depth.
    return File(
        "name: 'kinds.proto' package: 'tt' "
        "enum_type { name: 'Color' value { name: 'RED' number: 1 } "
        "  value { name: 'GREEN' number: 2 } value { name: 'BLUE' number: 3 } } "
        "message_type { name: 'Inner' " +
        Field("id", 1, "INT32") + Field("label", 2, "STRING") +
        "} "
        "message_type { name: 'Kinds' " +
        Field("i32", 1, "INT32") + Field("i64", 2, "INT64") + Field("u32", 3, "UINT32") +
        Field("u64", 4, "UINT64") + Field("s32", 5, "SINT32") + Field("s64", 6, "SINT64") +
        Field("f32", 7, "FIXED32") + Field("f64", 8, "FIXED64") + Field("sf32", 9, "SFIXED32") +
        Field("sf64", 10, "SFIXED64") + Field("flag", 11, "BOOL") + Field("fl", 12, "FLOAT") +
        Field("db", 13, "DOUBLE") + Field("text", 14, "STRING") + Field("data", 15, "BYTES") +
        Field("inner", 16, "MESSAGE", "OPTIONAL", "type_name: '.tt.Inner'") +
        Field("numbers", 17, "INT32", "REPEATED") +
        Field("items", 18, "MESSAGE", "REPEATED", "type_name: '.tt.Inner'") +
        Field("counts", 19, "MESSAGE", "REPEATED", "type_name: '.tt.Kinds.CountsEntry'") +
        Field("by_id", 20, "MESSAGE", "REPEATED", "type_name: '.tt.Kinds.ByIdEntry'") +
        Field("color", 21, "ENUM", "OPTIONAL", "type_name: '.tt.Color'") +
        Field("colors", 22, "ENUM", "REPEATED", "type_name: '.tt.Color'") +
        Field("name", 23, "STRING", "OPTIONAL", "oneof_index: 0") +
        Field("code", 24, "INT32", "OPTIONAL", "oneof_index: 0") +
        Field("big", 25, "UINT64", "REPEATED") + MapEntry("CountsEntry", "STRING", "INT32") +
        MapEntry("ByIdEntry", "INT32", "MESSAGE", "type_name: '.tt.Inner'") +
        "oneof_decl { name: 'choice' } } "
        "message_type { name: 'Strict' " +
        Field("must", 1, "INT32", "REQUIRED") +
        "} "
        "message_type { name: 'Node' " +
        Field("child", 1, "MESSAGE", "OPTIONAL", "type_name: '.tt.Node'") + "}");
}

// A proto3 file that needs the first: open enums, implicit presence, UTF-8 strings.
gp::FileDescriptorProto OpenFile() {
    // The kinds field has type tt.Kinds, so this file cannot be built unless kinds.proto is in the
    // same set or already loaded.
    return File(
        "name: 'open.proto' package: 'tt' syntax: 'proto3' dependency: 'kinds.proto' "
        "enum_type { name: 'Mood' value { name: 'MOOD_UNKNOWN' number: 0 } "
        "  value { name: 'HAPPY' number: 1 } } "
        "message_type { name: 'Open' " +
        Field("text", 1, "STRING") + Field("mood", 2, "ENUM", "OPTIONAL", "type_name: '.tt.Mood'") +
        Field("kinds", 3, "MESSAGE", "OPTIONAL", "type_name: '.tt.Kinds'") + "}");
}

// Serialises the files in the order given, in the form that pb.load takes.
std::string SetOf(std::initializer_list<gp::FileDescriptorProto> files) {
    gp::FileDescriptorSet set;
    for (const gp::FileDescriptorProto& file : files) {
        *set.add_file() = file;
    }
    return set.SerializeAsString();
}

// Lua helpers the tests share: a deep comparison that names the first difference.
constexpr const char* kPrelude = R"(
    function same(a, b, path)
        path = path or "value"
        if type(a) ~= type(b) then
            error(path .. ": " .. tostring(a) .. " ~= " .. tostring(b), 0)
        end
        if type(a) ~= "table" then
            if a ~= b then error(path .. ": " .. tostring(a) .. " ~= " .. tostring(b), 0) end
            return
        end
        for k, v in pairs(a) do same(v, b[k], path .. "." .. tostring(k)) end
        for k, v in pairs(b) do
            if a[k] == nil then error(path .. "." .. tostring(k) .. " is extra", 0) end
        end
    end
)";

class PbModuleTest : public ::testing::Test {
  protected:
    // The call keeps no results, so the chunks rely on luaopen_pb to set the global pb. SET is
    // only made available here: each test loads it itself, and until then the module knows no
    // types.
    PbModuleTest() {
        lua_State* L = m_state.Raw();
        lua_pushcfunction(L, luaopen_pb);
        lua_call(L, 0, 0);
        SetBytes("SET", SetOf({KindsFile(), OpenFile()}));
        m_state.Run(kPrelude, "prelude.lua");
    }

    // The length is passed explicitly because serialised descriptors may contain zero bytes.
    // lua_setglobal pops the string, which leaves the Lua stack as it was.
    void SetBytes(const char* name, const std::string& bytes) {
        lua_State* L = m_state.Raw();
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }

    // Runs each chunk and expects an error containing its text.
    void ExpectErrors(std::initializer_list<std::pair<const char*, const char*>> cases) {
        // All cases run in the one state of the test, so a chunk sees the globals and the loaded
        // types that earlier ones left. A failed case is recorded and the loop goes on.
        for (const auto& [code, text] : cases) {
            try {
                m_state.Run(code, "t.lua");
                ADD_FAILURE() << code << " raised no error";
            } catch (const lua::Error& error) {
                // Searching for a part of the message lets cases leave out the chunk position or
                // prefix that may stand before it.
                EXPECT_NE(std::string(error.what()).find(text), std::string::npos)
                    << code << ": " << error.what();
            }
        }
    }

    // Built anew for each test, so no schema or global passes from one test to the next.
    lua::State m_state;
};

// Each case is a type name, the table to encode and, where the decoded table differs, the table
// expected back. They differ when the input has a second spelling: color 2 comes back as "GREEN",
// u64 "4" as the number 4, and an empty numbers list as no field at all. A leading dot in the type
// name is accepted. In proto2 a zero that was set, such as code = 0, survives.
TEST_F(PbModuleTest, RoundTripsEveryKindOfField) {
    // 64-bit integers up to 2^53 in size come back as numbers, larger ones as decimal strings,
    // since a double cannot hold 9007199254740993 (2^53 + 1) exactly. The last assert checks wire
    // bytes: 8 is field 1 as a varint, and 150 = 1 * 128 + 22 is written low group first, as 22 +
    // 128 = 150 and then 1.
    m_state.Run(R"(
        assert(pb.load(SET) == true)
        local full = {
            i32 = -2147483648, i64 = -2^53, u32 = 4294967295, u64 = 2^53, s32 = -7,
            s64 = -123456789012, f32 = 4000000000, f64 = 2^40, sf32 = -1, sf64 = -2^52,
            flag = false, fl = 0.5, db = -1e300, text = "h\0i", data = "\0\1\255",
            inner = { id = 3, label = "in" }, numbers = { 5, -1, 0, 7 },
            items = { { id = 1 }, { label = "two" }, {} },
            counts = { a = 1, [""] = 0, b = -5 },
            by_id = { [-4] = { id = 9 }, [8] = {} },
            color = "BLUE", colors = { "RED", "GREEN", "RED" }, name = "n",
            big = { "9007199254740993", "18446744073709551615", 1 },
        }
        local cases = {
            { "tt.Kinds", full },
            { "tt.Kinds", {} },
            { ".tt.Kinds", { code = 0, color = 2, colors = { 3, "RED" } },
              { code = 0, color = "GREEN", colors = { "BLUE", "RED" } } },
            { "tt.Kinds", { i64 = "-9223372036854775808", u64 = "4", numbers = {} },
              { i64 = "-9223372036854775808", u64 = 4 } },
            { "tt.Open", { text = "héllo", mood = "HAPPY", kinds = full } },
            -- proto3 scalars at their default are not on the wire; open enums keep numbers.
            { "tt.Open", { text = "", mood = 0, kinds = {} }, { kinds = {} } },
            { "tt.Open", { mood = 7 } },
            { "tt.Node", { child = { child = { child = {} } } } },
        }
        for i, c in ipairs(cases) do
            local bytes = pb.encode(c[1], c[2])
            assert(type(bytes) == "string")
            local ok, message = pcall(same, c[3] or c[2], pb.decode(c[1], bytes), "case " .. i)
            if not ok then error(message, 0) end
        end
        assert(pb.encode("tt.Kinds", {}) == "")
        assert(pb.encode("tt.Kinds", { i32 = 150 }) == "\8\150\1")
    )",
                "t.lua");
}

// Adds a C++ view of tt.Kinds, built from the same descriptor as the Lua side but independently of
// the module, so each side can read what the other wrote.
class PbCppTest : public PbModuleTest {
  protected:
    PbCppTest() {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. If the build failed, m_type would stay null and New could not work.
        EXPECT_TRUE(m_pool.BuildFile(KindsFile()));
        m_type = m_pool.FindMessageTypeByName("tt.Kinds");
    }
    // The factory owns the prototype, while the caller owns the new message, which has to be
    // destroyed before the factory.
    std::unique_ptr<gp::Message> New() {
        return std::unique_ptr<gp::Message>(m_factory.GetPrototype(m_type)->New());
    }
    // Looks the name up in the descriptor of the message passed in, so it also serves nested
    // messages and map entries. An unknown name gives null, which reflection calls do not accept.
    const gp::FieldDescriptor* F(const gp::Message& m, const char* name) {
        return m.GetDescriptor()->FindFieldByName(name);
    }

    // Declared before the factory so that it is destroyed after it: the factory and its prototypes
    // use the pool's descriptors.
    gp::DescriptorPool m_pool;
    gp::DynamicMessageFactory m_factory{&m_pool};
    const gp::Descriptor* m_type = nullptr;
};

// Fills a message through reflection, serialises it and expects pb.decode to give the equal Lua
// table, with nothing missing and nothing extra, as `same` compares in both directions.
TEST_F(PbCppTest, DecodesBytesMadeByReflection) {
    std::unique_ptr<gp::Message> m = New();
    const gp::Reflection* r = m->GetReflection();
    r->SetInt32(m.get(), F(*m, "i32"), -5);
    r->SetInt64(m.get(), F(*m, "s64"), -(int64_t{1} << 40));
    // 2^53 + 1 is the first whole number that a double cannot hold, so Lua must receive it as the
    // string "9007199254740993".
    r->SetUInt64(m.get(), F(*m, "u64"), (uint64_t{1} << 53) + 1);
    r->SetFloat(m.get(), F(*m, "fl"), 0.25f);
    r->SetDouble(m.get(), F(*m, "db"), 2.5);
    r->SetBool(m.get(), F(*m, "flag"), true);
    r->SetString(m.get(), F(*m, "text"), "hi");
    // The explicit length 2 keeps the leading zero byte; without it the string would be empty.
    r->SetString(m.get(), F(*m, "data"), std::string("\0\1", 2));
    // Set by number here, but expected in Lua by name: 3 is BLUE.
    r->SetEnumValue(m.get(), F(*m, "color"), 3);
    r->SetString(m.get(), F(*m, "name"), "n");
    gp::Message* inner = r->MutableMessage(m.get(), F(*m, "inner"));
    inner->GetReflection()->SetInt32(inner, F(*inner, "id"), 7);
    for (int v : {1, 2, 3}) {
        r->AddInt32(m.get(), F(*m, "numbers"), v);
    }
    for (int id : {1, 2}) {
        gp::Message* item = r->AddMessage(m.get(), F(*m, "items"));
        item->GetReflection()->SetInt32(item, F(*item, "id"), id);
    }
    // Reflection treats a map as a repeated field of entry messages, so each pair is added as an
    // entry whose key and value are set separately.
    gp::Message* count = r->AddMessage(m.get(), F(*m, "counts"));
    count->GetReflection()->SetString(count, F(*count, "key"), "a");
    count->GetReflection()->SetInt32(count, F(*count, "value"), 1);
    gp::Message* entry = r->AddMessage(m.get(), F(*m, "by_id"));
    entry->GetReflection()->SetInt32(entry, F(*entry, "key"), 3);
    gp::Message* value = entry->GetReflection()->MutableMessage(entry, F(*entry, "value"));
    value->GetReflection()->SetString(value, F(*value, "label"), "x");
    SetBytes("CPP", m->SerializeAsString());

    m_state.Run(R"(
        pb.load(SET)
        same({
            i32 = -5, s64 = -2^40, u64 = "9007199254740993", fl = 0.25, db = 2.5, flag = true,
            text = "hi", data = "\0\1", color = "BLUE", name = "n", inner = { id = 7 },
            numbers = { 1, 2, 3 }, items = { { id = 1 }, { id = 2 } }, counts = { a = 1 },
            by_id = { [3] = { label = "x" } },
        }, pb.decode("tt.Kinds", CPP))
    )",
                "t.lua");
}

// The opposite direction: Lua encodes, protobuf parses, and reflection reads each field. The input
// mixes the accepted spellings, such as a decimal string for a uint64 and both a name and a number
// for enum values.
TEST_F(PbCppTest, EncodedBytesParseInCpp) {
    m_state.Run(R"(
        pb.load(SET)
        BYTES = pb.encode("tt.Kinds", {
            i32 = -3, u64 = "18446744073709551615", sf64 = -2^60, text = "a\0b", fl = 1.5,
            colors = { "GREEN", 1 }, counts = { k = 4 }, by_id = { [6] = { label = "six" } },
            inner = { label = "in" }, code = 12,
        })
    )",
                "t.lua");
    lua_State* L = m_state.Raw();
    lua_getglobal(L, "BYTES");
    size_t length = 0;
    // The pointer belongs to Lua and stays valid while the string is on the stack, so the value is
    // popped only after parsing. The length is needed because the bytes may contain zeros.
    const char* bytes = lua_tolstring(L, -1, &length);
    ASSERT_TRUE(bytes);
    std::unique_ptr<gp::Message> m = New();
    ASSERT_TRUE(m->ParseFromArray(bytes, static_cast<int>(length)));
    lua_pop(L, 1);
    const gp::Reflection* r = m->GetReflection();
    EXPECT_EQ(r->GetInt32(*m, F(*m, "i32")), -3);
    EXPECT_EQ(r->GetUInt64(*m, F(*m, "u64")), UINT64_MAX);
    EXPECT_EQ(r->GetInt64(*m, F(*m, "sf64")), -(int64_t{1} << 60));
    // The length 3 makes the expected string include the zero byte and the b after it.
    EXPECT_EQ(r->GetString(*m, F(*m, "text")), std::string("a\0b", 3));
    EXPECT_EQ(r->GetFloat(*m, F(*m, "fl")), 1.5f);
    EXPECT_EQ(r->GetInt32(*m, F(*m, "code")), 12);
    // Setting code selects that member of the oneof, so name must be absent.
    EXPECT_FALSE(r->HasField(*m, F(*m, "name")));
    ASSERT_EQ(r->FieldSize(*m, F(*m, "colors")), 2);
    // "GREEN" became 2 and the plain number 1 stayed 1, in the order of the Lua array.
    EXPECT_EQ(r->GetRepeatedEnumValue(*m, F(*m, "colors"), 0), 2);
    EXPECT_EQ(r->GetRepeatedEnumValue(*m, F(*m, "colors"), 1), 1);
    const gp::Message& inner = r->GetMessage(*m, F(*m, "inner"));
    EXPECT_EQ(inner.GetReflection()->GetString(inner, F(inner, "label")), "in");
    // An optional field that the Lua table left out must be absent, not written as 0.
    EXPECT_FALSE(inner.GetReflection()->HasField(inner, F(inner, "id")));
    ASSERT_EQ(r->FieldSize(*m, F(*m, "counts")), 1);
    const gp::Message& count = r->GetRepeatedMessage(*m, F(*m, "counts"), 0);
    EXPECT_EQ(count.GetReflection()->GetString(count, F(count, "key")), "k");
    EXPECT_EQ(count.GetReflection()->GetInt32(count, F(count, "value")), 4);
    ASSERT_EQ(r->FieldSize(*m, F(*m, "by_id")), 1);
    const gp::Message& entry = r->GetRepeatedMessage(*m, F(*m, "by_id"), 0);
    EXPECT_EQ(entry.GetReflection()->GetInt32(entry, F(entry, "key")), 6);
    const gp::Message& six = entry.GetReflection()->GetMessage(entry, F(entry, "value"));
    EXPECT_EQ(six.GetReflection()->GetString(six, F(six, "label")), "six");
    std::vector<const gp::FieldDescriptor*> set;
    r->ListFields(*m, &set);
    // ListFields returns the fields that are set: i32, u64, sf64, text, fl, colors, counts, by_id,
    // inner and code. An eleventh would mean that encode wrote something the table did not hold.
    EXPECT_EQ(set.size(), 10u);
}

// Checks that each bad value raises an error naming the type or field concerned, for nested
// messages, map entries and array elements too. Numeric strings are accepted for 64-bit fields
// only, so i32 = '5' fails where u64 = '4' would pass.
TEST_F(PbModuleTest, BadValuesAreClearErrors) {
    // Encoded before the failures, to be compared byte for byte after them. The map has a single
    // entry, so entry order cannot change the bytes.
    m_state.Run("pb.load(SET) GOOD = pb.encode('tt.Kinds', { i32 = 1, counts = { a = 2 } })",
                "t.lua");
    // Range cases sit just past the edge: 2^31 for int32, 2^64 for uint64. The table that contains
    // itself must hit the depth limit instead of recursing without end. The malformed bytes are
    // cut short: \8\255 starts a varint for field 1 whose last byte promises another, and \122\5ab
    // announces 5 bytes for field 15 (15 * 8 + 2 = 122) but holds 2. Backslashes are doubled so
    // that Lua, not C++, reads the escapes.
    ExpectErrors({
        {"pb.encode('tt.Nope', {})", "pb.encode: unknown message type 'tt.Nope'"},
        {"pb.decode('tt.Nope', '')", "pb.decode: unknown message type 'tt.Nope'"},
        {"pb.encode('tt.Kinds', { bogus = 1 })",
         "unknown field 'bogus' in message type 'tt.Kinds'"},
        {"pb.encode('tt.Kinds', { items = { { x = 1 } } })",
         "unknown field 'x' in message type 'tt.Inner'"},
        {"pb.encode('tt.Kinds', { [1] = 2 })", "has a key that is not a field name (number)"},
        {"pb.encode('tt.Kinds', { i32 = '5' })",
         "field 'tt.Kinds.i32' expects an integer, got string"},
        {"pb.encode('tt.Kinds', { flag = 1 })",
         "field 'tt.Kinds.flag' expects a boolean, got number"},
        {"pb.encode('tt.Kinds', { text = 5 })",
         "field 'tt.Kinds.text' expects a string, got number"},
        {"pb.encode('tt.Kinds', { data = true })", "field 'tt.Kinds.data' expects bytes"},
        {"pb.encode('tt.Kinds', { db = 'x' })", "field 'tt.Kinds.db' expects a number, got string"},
        {"pb.encode('tt.Kinds', { inner = 5 })",
         "field 'tt.Kinds.inner' expects a table, got number"},
        {"pb.encode('tt.Kinds', { numbers = 5 })", "field 'tt.Kinds.numbers' expects a table"},
        {"pb.encode('tt.Kinds', { numbers = { 1, 'x' } })",
         "field 'tt.Kinds.numbers' expects an integer, got string"},
        {"pb.encode('tt.Kinds', { numbers = { 1, 2, x = 1 } })", "expects an array"},
        {"pb.encode('tt.Kinds', { i32 = 1.5 })",
         "field 'tt.Kinds.i32' expects an integer, got 1.5"},
        {"pb.encode('tt.Kinds', { i32 = 2^31 })",
         "value 2147483648 is out of range for field 'tt.Kinds.i32'"},
        {"pb.encode('tt.Kinds', { u32 = -1 })",
         "value -1 is out of range for field 'tt.Kinds.u32'"},
        {"pb.encode('tt.Kinds', { i64 = 2^63 })", "out of range for field 'tt.Kinds.i64'"},
        {"pb.encode('tt.Kinds', { u64 = '18446744073709551616' })",
         "out of range for field 'tt.Kinds.u64'"},
        {"pb.encode('tt.Kinds', { u64 = '12x' })", "expects an integer, got the string '12x'"},
        {"pb.encode('tt.Kinds', { u64 = '-1' })", "expects an integer, got the string '-1'"},
        {"pb.encode('tt.Kinds', { fl = 1e39 })", "out of range for field 'tt.Kinds.fl'"},
        {"pb.encode('tt.Kinds', { color = 'PURPLE' })",
         "unknown value 'PURPLE' of enum 'tt.Color' for field 'tt.Kinds.color'"},
        {"pb.encode('tt.Kinds', { colors = { 'RED', 'red' } })", "unknown value 'red' of enum"},
        {"pb.encode('tt.Kinds', { color = 9 })", "enum 'tt.Color' has no value 9"},
        {"pb.encode('tt.Kinds', { color = true })", "expects an enum value name or number"},
        {"pb.encode('tt.Kinds', { counts = { [1] = 2 } })",
         "field 'tt.Kinds.CountsEntry.key' expects a string, got number"},
        {"pb.encode('tt.Kinds', { by_id = { [1] = 2 } })",
         "field 'tt.Kinds.ByIdEntry.value' expects a table, got number"},
        {"pb.encode('tt.Kinds', { name = 'a', code = 1 })",
         "of oneof 'tt.Kinds.choice' are both set"},
        {"pb.encode('tt.Strict', {})", "message type 'tt.Strict' is missing required fields: must"},
        {"pb.encode('tt.Open', { text = '\\255' })", "field 'tt.Open.text' expects UTF-8 text"},
        {"local t = {} t.child = t pb.encode('tt.Node', t)", "nested more than 100 levels deep"},
        {"pb.encode('tt.Kinds', 5)", "bad argument #2"},
        {"pb.decode('tt.Kinds', '\\8\\255')",
         "pb.decode: malformed bytes for message type 'tt.Kinds'"},
        {"pb.decode('tt.Kinds', '\\122\\5ab')", "malformed bytes for message type 'tt.Kinds'"},
        {"pb.decode('tt.Strict', '')", "missing required fields: must"},
    });
    // The failures left the module as it was.
    m_state.Run(R"(
        assert(pb.encode('tt.Kinds', { i32 = 1, counts = { a = 2 } }) == GOOD)
        same({ i32 = 1, counts = { a = 2 } }, pb.decode('tt.Kinds', GOOD))
    )",
                "t.lua");
}

// Loading is all or nothing: a set with one bad file adds none of its files, and what was loaded
// before stays.
TEST_F(PbModuleTest, BadDescriptorSetsAreErrorsAndKeepNothing) {
    gp::FileDescriptorProto changed = KindsFile();
    // Message 0 is Inner, so the file keeps its name but not its content, which makes it a
    // conflict rather than a repeat.
    changed.mutable_message_type(0)->set_name("Other");
    // A different file name with an existing type name: the clash is over tt.Inner, not over the
    // file.
    gp::FileDescriptorProto clash =
        File("name: 'clash.proto' package: 'tt' message_type { name: 'Inner' }");
    gp::FileDescriptorProto extra =
        File("name: 'extra.proto' package: 'tt' message_type { name: 'Extra' }");
    gp::FileDescriptorProto broken =
        File("name: 'broken.proto' package: 'tt' message_type { name: 'Broken' " +
             Field("x", 1, "MESSAGE", "OPTIONAL", "type_name: '.tt.Missing'") + "}");
    SetBytes("OPEN_ONLY", SetOf({OpenFile()}));
    SetBytes("KINDS", SetOf({KindsFile()}));
    SetBytes("CHANGED", SetOf({changed}));
    // The good file comes first, so a loader that added files one by one would leave tt.Extra
    // behind. The type list checked at the end would show it.
    SetBytes("CLASH", SetOf({extra, clash}));
    SetBytes("BROKEN", SetOf({extra, broken}));
    // These run before anything is loaded, so open.proto cannot find its import. In the first
    // case, byte 10 starts a file entry of 5 bytes, but only 2 follow.
    ExpectErrors({
        {"pb.load('\\10\\5ab')", "pb.load: malformed descriptor set"},
        {"pb.load(OPEN_ONLY)", "file 'open.proto' imports 'kinds.proto', which is not loaded"},
        {"pb.load({})", "bad argument #1"},
    });
    // The refused loads left no types, and kinds.proto now goes in as the base that the next sets
    // conflict with.
    m_state.Run("assert(#pb.types() == 0) assert(pb.load(KINDS))", "t.lua");
    ExpectErrors({
        {"pb.load(CHANGED)", "conflicting redefinition of file 'kinds.proto'"},
        {"pb.load(CLASH)", "\"tt.Inner\" is already defined in file \"kinds.proto\""},
        {"pb.load(BROKEN)", "cannot load file 'broken.proto'"},
    });
    // pb.types returns full names in sorted order, not in order of declaration (Strict comes
    // before Node in the file), and leaves out the map entry types.
    m_state.Run(R"(
        same({ "tt.Inner", "tt.Kinds", "tt.Node", "tt.Strict" }, pb.types())
        -- The same file again is no conflict; its dependant now loads.
        assert(pb.load(KINDS) and pb.load(OPEN_ONLY))
        same({ "tt.Inner", "tt.Kinds", "tt.Node", "tt.Open", "tt.Strict" }, pb.types())
        same({ mood = "HAPPY" }, pb.decode("tt.Open", pb.encode("tt.Open", { mood = 1 })))
    )",
                "t.lua");
}

// File i imports file i - 1 (the last the first when `closed`), publicly when `isPublic`; listed
// importers first, as nothing promises that the imports come first.
std::string ChainSet(int length, bool closed, bool isPublic = false) {
    // ChainSet(3, false) lists chain2, chain1, chain0, where chain2 imports chain1, chain1 imports
    // chain0 and chain0 imports nothing. With `closed`, chain0 imports chain2 as well. File i
    // defines one message, tt.C<i>.
    gp::FileDescriptorSet set;
    for (int i = length - 1; i >= 0; --i) {
        gp::FileDescriptorProto& file = *set.add_file();
        file.set_name("chain" + std::to_string(i) + ".proto");
        file.set_package("tt");
        gp::DescriptorProto& message = *file.add_message_type();
        message.set_name("C" + std::to_string(i));
        gp::FieldDescriptorProto& field = *message.add_field();
        field.set_name("n");
        field.set_number(1);
        field.set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
        field.set_type(gp::FieldDescriptorProto::TYPE_INT32);
        if (i > 0 || closed) {
            // For i = 0 the import is the last file, so a closed chain of length 1 imports itself.
            file.add_dependency("chain" + std::to_string(i > 0 ? i - 1 : length - 1) + ".proto");
            if (isPublic) {
                // public_dependency holds indexes into the dependency list, and 0 is the file's
                // single import.
                file.add_public_dependency(0);
            }
        }
    }
    return set.SerializeAsString();
}

// At 50000 files, a loader that recursed once per import could run out of stack, both when it
// orders the files and when it looks for cycles. The ring's error names the two ends of the
// closing import: the walk starts at the first file listed, chain49999, and chain0 leads back to
// it.
TEST_F(PbModuleTest, LongImportChainsLoadAndCyclesAreErrors) {
    SetBytes("RING", ChainSet(50000, true));
    SetBytes("LOOP", ChainSet(1, true));
    ExpectErrors({
        {"pb.load(RING)", "file 'chain49999.proto' imports itself through 'chain0.proto'"},
        {"pb.load(LOOP)", "file 'chain0.proto' imports itself through 'chain0.proto'"},
    });
    // Ordinary imports have no such depth limit here: the open chain loads whole, though each file
    // is listed before the one it imports, and types at both ends work.
    SetBytes("CHAIN", ChainSet(50000, false));
    m_state.Run(R"(
        assert(#pb.types() == 0)
        assert(pb.load(CHAIN))
        assert(#pb.types() == 50000)
        same({ n = 7 }, pb.decode("tt.C49999", pb.encode("tt.C49999", { n = 7 })))
        same({ n = 8 }, pb.decode("tt.C0", pb.encode("tt.C0", { n = 8 })))
    )",
                "t.lua");
}

// The limit counts public imports, not files. chain0 has none, so file i lies i imports deep and
// chain<kLimit + 1> is the first one too deep.
TEST_F(PbModuleTest, PublicImportChainsPastTheLimitAreRefused) {
    constexpr int kLimit = Tessel::kPbMaxPublicImportDepth;
    SetBytes("LONG", ChainSet(50000, false, true));
    // kLimit + 1 files make exactly kLimit public imports, the longest chain allowed; PAST below
    // adds one more.
    SetBytes("EDGE", ChainSet(kLimit + 1, false, true));
    SetBytes("PAST", ChainSet(kLimit + 2, false, true));
    // The first file past the limit is named, before protobuf builds it (in time that grows with
    // the square of the depth).
    const std::string past = "file 'chain" + std::to_string(kLimit + 1) +
                             ".proto' has public imports more than " + std::to_string(kLimit) +
                             " deep";
    ExpectErrors({{"pb.load(LONG)", past.c_str()}});
    // The refused set left nothing behind. COUNT then records the types of SET and EDGE together,
    // for comparison after the next refusal.
    m_state.Run("assert(#pb.types() == 0) pb.load(SET) assert(pb.load(EDGE)) COUNT = #pb.types()",
                "t.lua");
    // One file more than the loaded chain allows is refused, and the chain stays.
    const std::string more = "pb.load: " + past;
    // PAST repeats the files of EDGE unchanged, which is no conflict, so its one new file is what
    // gets refused. The depth therefore has to include imports that were loaded earlier.
    ExpectErrors({{"pb.load(PAST)", more.c_str()}});
    // LAST is the type at the deepest allowed level, where a round trip shows that the chain is
    // still usable.
    m_state.Run("assert(#pb.types() == COUNT) LAST = 'tt.C" + std::to_string(kLimit) + "'",
                "t.lua");
    m_state.Run(R"(
        same({ n = 3 }, pb.decode(LAST, pb.encode(LAST, { n = 3 })))
        same({ id = 2 }, pb.decode("tt.Inner", pb.encode("tt.Inner", { id = 2 })))
    )",
                "t.lua");
}

// Message types tt.N<first> to tt.N<first + count - 1> in one file, each holding the one before
// it: N<first> holds the last one when `ring`, or N<first - 1> from `dependency` when given.
std::string NestSet(const std::string& name, int first, int count, bool ring,
                    const std::string& dependency = "") {
    // Each message also has an int32 field v, so a round trip can tell the levels of a nested
    // value apart.
    gp::FileDescriptorSet set;
    gp::FileDescriptorProto& file = *set.add_file();
    file.set_name(name);
    file.set_package("tt");
    if (!dependency.empty()) {
        file.add_dependency(dependency);
    }
    for (int i = first; i < first + count; ++i) {
        gp::DescriptorProto& message = *file.add_message_type();
        message.set_name("N" + std::to_string(i));
        gp::FieldDescriptorProto& value = *message.add_field();
        value.set_name("v");
        value.set_number(1);
        value.set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
        value.set_type(gp::FieldDescriptorProto::TYPE_INT32);
        // Picks the type that field p refers to, or -1 for none. With first = 0 and count = 3, N2
        // holds N1 and N1 holds N0; N0 holds N2 in a ring and nothing otherwise. With first = 5
        // and a dependency, N5 holds N4, which the other file must define. `ring` wins over
        // `dependency`.
        const int held = i > first            ? i - 1
                         : ring               ? first + count - 1
                         : dependency.empty() ? -1
                                              : i - 1;
        if (held >= 0) {
            gp::FieldDescriptorProto& field = *message.add_field();
            field.set_name("p");
            field.set_number(2);
            field.set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
            field.set_type(gp::FieldDescriptorProto::TYPE_MESSAGE);
            // The leading dot makes the name absolute, so it resolves alike whether the type is in
            // this file or in the imported one.
            field.set_type_name(".tt.N" + std::to_string(held));
        }
    }
    return set.SerializeAsString();
}

// Here the limit counts message types along a chain of fields, so N0 to N<kLimit - 1> are allowed
// and N<kLimit> is the first one refused.
TEST_F(PbModuleTest, TypesNestedPastTheLimitAreRefused) {
    constexpr int kLimit = Tessel::kPbMaxTypeNesting;
    SetBytes("LONG", NestSet("long.proto", 0, 50000, false));
    SetBytes("HUGE_RING", NestSet("ring.proto", 0, 50000, true));
    // One type more than a ring may have; RING below has exactly the limit.
    SetBytes("BIG_RING", NestSet("ring.proto", 0, kLimit + 1, true));
    SetBytes("RING", NestSet("ring.proto", 0, kLimit, true));
    // Defines the same type names as RING, so the two can load in one state only with pb.clear
    // between them.
    SetBytes("EDGE", NestSet("edge.proto", 0, kLimit, false));
    // Holds the single type N<kLimit> and imports edge.proto without containing it, so it needs
    // EDGE to be loaded first.
    SetBytes("ONE_MORE", NestSet("more.proto", kLimit, 1, false, "edge.proto"));
    // The first type past the limit is named. Encoding the top type would make its prototype by
    // recursing once per type of the chain.
    const std::string past = "message type 'tt.N" + std::to_string(kLimit) +
                             "' nests message types more than " + std::to_string(kLimit) +
                             " deep through its fields";
    // pb.load is expected to raise, so the encode after it in the chunk is not reached. The ring
    // cases check only the common wording, which leaves open which type of the ring is named.
    ExpectErrors({
        {"pb.load(LONG) pb.encode('tt.N49999', {})", past.c_str()},
        {"pb.load(HUGE_RING) pb.encode('tt.N0', {})", "nests message types more than"},
        {"pb.load(BIG_RING) pb.encode('tt.N0', {})", "nests message types more than"},
    });
    // Types that hold each other count once each; a group as large as the limit still works.
    m_state.Run(R"(
        assert(#pb.types() == 0)
        assert(pb.load(RING))
        local value = { v = 1, p = { v = 2, p = { v = 3 } } }
        same(value, pb.decode("tt.N0", pb.encode("tt.N0", value)))
        same(value, pb.decode("tt.N7", pb.encode("tt.N7", value)))
        pb.clear()
    )",
                "t.lua");
    // A chain that the loaded types would make too long is refused, and they stay.
    m_state.Run("pb.load(SET) assert(pb.load(EDGE)) COUNT = #pb.types()", "t.lua");
    const std::string more = "pb.load: " + past;
    // The set on its own has just one type; it is too deep only together with the loaded chain
    // beneath it.
    ExpectErrors({{"pb.load(ONE_MORE)", more.c_str()}});
    // TOP is the highest type that was allowed, N<kLimit - 1>, so encoding it covers the full
    // permitted depth of types.
    m_state.Run("assert(#pb.types() == COUNT) TOP = 'tt.N" + std::to_string(kLimit - 1) + "'",
                "t.lua");
    m_state.Run(R"(
        local value = { v = 1, p = { v = 2, p = { p = {} } } }
        same(value, pb.decode(TOP, pb.encode(TOP, value)))
        same({ id = 2 }, pb.decode("tt.Inner", pb.encode("tt.Inner", { id = 2 })))
    )",
                "t.lua");
}

// Encoded bytes are an ordinary Lua string that does not depend on the loaded schemas. After
// pb.clear they cannot be decoded, because the type is unknown, but once the same set is loaded
// again they decode as before.
TEST_F(PbModuleTest, TypesListsMessagesAndClearForgetsThem) {
    m_state.Run(R"(
        same({}, pb.types())
        pb.load(SET)
        same({ "tt.Inner", "tt.Kinds", "tt.Node", "tt.Open", "tt.Strict" }, pb.types())
        local bytes = pb.encode("tt.Inner", { id = 4 })
        pb.clear()
        same({}, pb.types())
        local ok, message = pcall(pb.decode, "tt.Inner", bytes)
        assert(not ok and message:find("unknown message type 'tt.Inner'"), message)
        pb.load(SET)
        same({ id = 4 }, pb.decode("tt.Inner", bytes))
    )",
                "t.lua");
}

// Schemas belong to the Lua state in which they were loaded, not to the process: what one state
// loads must not appear in another.
TEST(PbModuleStates, EachStateHasItsOwnSchemas) {
    lua::State a;
    lua::State b;
    for (lua::State* state : {&a, &b}) {
        lua_pushcfunction(state->Raw(), luaopen_pb);
        lua_call(state->Raw(), 0, 0);
    }
    const std::string set = SetOf({KindsFile()});
    // SetBytes belongs to the fixture, and this test manages two states without it, so the global
    // is set by hand.
    lua_pushlstring(a.Raw(), set.data(), set.size());
    lua_setglobal(a.Raw(), "SET");
    a.Run("pb.load(SET) assert(#pb.types() == 4)", "a.lua");
    b.Run("assert(#pb.types() == 0)", "b.lua");
    // Closing one state must not break the module in the other: the encode in b has to raise its
    // ordinary error for the unknown type, which pcall turns into false.
    a.Close();
    b.Run("assert(not pcall(pb.encode, 'tt.Inner', {}))", "b.lua");
}

class PbModuleHostTest : public tessel_test::EngineTest {
  protected:
    // Runs before the destructor of EngineTest, so the facade and its managers are reset while the
    // base fixture still exists.
    ~PbModuleHostTest() override { Tessel::AppFacade::Reset(); }
};

TEST_F(PbModuleHostTest, TheScriptHostOpensItForRequire) {
    Tessel::AppFacade::Reset();
    engine::GameObject::Create("GameManager");
    // Adds just the Lua manager, without StartUp, so what the script finds comes from the script
    // host alone.
    Tessel::AppFacade::Instance().AddManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    auto* host =
        Tessel::AppFacade::Instance().GetManager<Tessel::LuaManager>(Tessel::ManagerName::Lua);
    ASSERT_TRUE(host);
    // require must return the very table in package.loaded, with no types in it, as nothing has
    // been loaded in this state.
    host->GetState()->Run(R"(
        local pb = require "pb"
        assert(pb == package.loaded.pb and type(pb.encode) == "function")
        assert(#pb.types() == 0)
    )",
                          "t.lua");
}

}  // namespace
