/*
 * Checks how C++ classes are exposed to Lua: constructors, overloads, properties, fields, static
 * members, inheritance, enumerations and the annotation text generated from them. Each test
 * registers sample types in its own Lua state, runs short scripts against them and compares
 * results, C++ side effects and error messages. Registering a class again under the same name adds
 * to it, and derived classes receive the additions. Objects are passed as shared_ptr, so a script
 * and the test work on the same instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "lua/annotations.h"
#include "lua/class.h"
#include "lua/state.h"

namespace {

using ::testing::HasSubstr;

// The two Random functions differ only in parameter type and label their result, so the text shows
// which overload ran.
struct Util {
    static std::string RandomInt(int low, int high) {
        return "int " + std::to_string(low) + ".." + std::to_string(high);
    }
    static std::string RandomFloat(float low, float high) {
        // to_string prints six decimals, so the first three characters of "0.500000" give "0.5".
        return "float " + std::to_string(low).substr(0, 3) + ".." +
               std::to_string(high).substr(0, 3);
    }
    static inline std::string dataPath = "/data/";
    static inline int logLevel = 8;
};

// Offers one member for each kind of binding: overloaded constructors and methods, a getter with
// and without a setter, a const and a mutable field, and a method that returns two values.
class Counter {
  public:
    Counter() = default;
    explicit Counter(int start) : m_position(start) {}
    Counter(std::string label, int start) : m_position(start), label(std::move(label)) {}

    int Position() const { return m_position; }
    void SetPosition(int position) { m_position = position; }
    int Size() const { return 16; }

    std::string Describe() const { return "none"; }
    std::string Describe(int a) const { return "int " + std::to_string(a); }
    std::string Describe(const std::string& s) const { return "string " + s; }
    std::string Describe(int a, int b) const { return std::to_string(a) + "," + std::to_string(b); }

    // The tuple reaches Lua as two separate results and not as one object.
    std::tuple<int, std::string> Both() const { return {m_position, label}; }

    long long tick = 0;
    // Being const, it is refused for writing even though it is registered with plain Field.
    const int id = 42;
    // Mutable in C++ but registered with ReadOnlyField, so the restriction applies to scripts
    // alone.
    bool stop = false;

  private:
    int m_position = 0;

  public:
    std::string label;
};

// A registered base that is not the first base: calls through it need the pointer adjusted.
struct Named {
    virtual ~Named() = default;
    std::string name = "named";
};
// As the second base of Circle it does not start where the Circle does, so a Circle pointer taken
// for a Shape pointer without conversion would read the wrong memory.
struct Shape {
    virtual ~Shape() = default;
    virtual std::string Kind() const { return "shape"; }
    // Not virtual itself, but it calls the virtual Kind, so its text reveals whether the real type
    // of the object was kept.
    std::string Greeting() const { return "I am a " + Kind(); }
    int sides = 0;
};
struct Circle : Named, Shape {
    std::string Kind() const override { return "circle"; }
    double radius = 2.5;
};
// Adds nothing, so whatever it shows in Lua has come through two levels of inheritance.
struct Unit : Circle {};
// Derives from Named, which no test registers, to provoke the missing-base error.
struct Oval : Named {};

enum class Endian { Big = 0, Little = 1 };

class Classes : public ::testing::Test {
  protected:
    // Registers the complete Counter. The casts pick one Describe each, because the bare name of
    // an overloaded method is ambiguous; repeating the Lua name collects them into one overload
    // set.
    void RegisterCounter() {
        lua::Class<Counter>(state, "Counter")
            .Constructor<>()
            .Constructor<int>()
            .Constructor<std::string, int>()
            .Property<&Counter::Position, &Counter::SetPosition>("Position")
            .Property("Size", &Counter::Size)
            .Property("Label", [](const Counter& c) { return c.label; })
            .Function("Describe", static_cast<std::string (Counter::*)() const>(&Counter::Describe))
            .Function("Describe",
                      static_cast<std::string (Counter::*)(int) const>(&Counter::Describe))
            .Function("Describe", static_cast<std::string (Counter::*)(const std::string&) const>(
                                      &Counter::Describe))
            .Function("Describe",
                      static_cast<std::string (Counter::*)(int, int) const>(&Counter::Describe))
            .Function("Both", &Counter::Both)
            .Field("tick", &Counter::tick)
            .Field("id", &Counter::id)
            .ReadOnlyField("stop", &Counter::stop);
    }

    // Evaluates an expression and converts its first result to T; a conversion that fails throws.
    template <class T = lua::Value>
    T Eval(const std::string& expression) {
        return state.Run("return " + expression, "eval.lua").at(0).As<T>();
    }

    // Returns the message of a failing script, which begins with the chunk name and line, or "no
    // error" if the script runs through.
    std::string ErrorOf(const std::string& code) {
        try {
            state.Run(code, "class.lua");
        } catch (const lua::Error& error) {
            return error.Message();
        }
        return "no error";
    }

    lua::State state;
};

// The argument count narrows the candidates first to last, then the types decide. Two integers
// choose the integer Random although they would fit floats too, while a single fraction such as
// 0.5 moves the call to the float version, where 2 becomes 2.0.
TEST_F(Classes, OverloadsResolveByCountAndType) {
    lua::Class<Util>(state, "Tessel.Util")
        .StaticFunction("Random", &Util::RandomInt)
        .StaticFunction("Random", &Util::RandomFloat);
    RegisterCounter();
    state.Run("c = Counter()", "setup.lua");

    const std::pair<const char*, const char*> cases[] = {
        {"Tessel.Util.Random(1, 5)", "int 1..5"},
        {"Tessel.Util.Random(0.5, 2)", "float 0.5..2.0"},
        {"Tessel.Util.Random(1.5, 2.5)", "float 1.5..2.5"},
        {"c:Describe()", "none"},
        {"c:Describe(3)", "int 3"},
        {"c:Describe('x')", "string x"},
        {"c:Describe(1, 2)", "1,2"},
        {"Counter(7).Position", "7"},
        {"Counter.New('a', 9).Label", "a"},
        {"Counter().Position", "0"},
    };
    for (const auto& [expression, expected] : cases) {
        EXPECT_EQ(Eval<std::string>(expression), expected) << expression;
    }
    // The arguments are listed with the receiver, the candidates without it. Nothing matches
    // because a boolean is not converted to a number or string.
    EXPECT_THAT(ErrorOf("c:Describe(true)"),
                HasSubstr("class.lua:1: Counter.Describe: no overload takes (Counter, boolean); "
                          "candidates: (); (integer); (string); (integer, integer)"));
    EXPECT_THAT(ErrorOf("Tessel.Util.Random('a', 'b')"), HasSubstr("no overload takes"));
}

// Binding a function as a template argument must give the same results as passing its pointer at
// run time. Random mixes both forms under one name to show that they share an overload set.
TEST_F(Classes, CompileTimeFunctionsBehaveAsRuntimeOnes) {
    lua::Class<Counter>(state, "Counter")
        .Constructor<int>()
        .Function<&Counter::Both>("Both")
        .Function<&Counter::SetPosition>("SetPosition")
        .Function<&Util::RandomInt>("Random")
        .Function("Random", &Util::RandomFloat);
    // SetPosition replaces the 4 from the constructor, so Both returns 6 along with the empty
    // label.
    const std::vector<lua::Value> both =
        state.Run("local c = Counter(4) c:SetPosition(6) return c:Both()", "fixed.lua");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].AsInteger(), 6);
    EXPECT_EQ(Eval<std::string>("Counter.Random(1, 2)"), "int 1..2");
    EXPECT_EQ(Eval<std::string>("Counter.Random(0.5, 2)"), "float 0.5..2.0");
    // With a single candidate the error names the faulty argument instead of listing overloads.
    // The receiver is not counted, so 'x' is argument 1.
    EXPECT_EQ(ErrorOf("Counter(1):SetPosition('x')"),
              "class.lua:1: bad argument #1 to 'SetPosition' (number expected, got string)");
}

// Reads and writes go to the shared C++ object, and a refused write must leave it unchanged.
TEST_F(Classes, PropertiesAndFieldsReadWriteAndRefuseBadWrites) {
    RegisterCounter();
    auto counter = std::make_shared<Counter>();
    state.SetGlobal("c", counter);
    // The power operator yields a float in Lua. 2^40 is a whole number, so it converts to the
    // integer field exactly, and it is too large for 32 bits.
    state.Run("c.Position = 3; c.tick = 2^40", "props.lua");
    EXPECT_EQ(counter->Position(), 3);
    EXPECT_EQ(counter->tick, 1LL << 40);
    EXPECT_EQ(Eval<int>("c.Position + c.Size + c.id"), 3 + 16 + 42);
    // Reading an unknown member gives nil, as with a plain table.
    EXPECT_EQ(Eval<std::string>("tostring(c.Missing)"), "nil");
    EXPECT_FALSE(Eval<bool>("c.stop"));

    // The messages tell apart members that exist but are read-only, names that are no field or
    // property, such as a method, and values of the wrong type.
    const std::pair<const char*, const char*> failures[] = {
        {"c.Size = 1", "class.lua:1: Counter.Size is read-only"},
        {"c.id = 1", "class.lua:1: Counter.id is read-only"},
        {"c.stop = true", "class.lua:1: Counter.stop is read-only"},
        {"c.Describe = 1", "class.lua:1: Counter has no field or property 'Describe' to set"},
        {"c.Position = 'x'",
         "class.lua:1: Counter.Position: bad value (number expected, got string)"},
    };
    for (const auto& [code, message] : failures) {
        EXPECT_EQ(ErrorOf(code), message) << code;
    }
    // Nothing was written by the refused writes.
    EXPECT_EQ(counter->Position(), 3);
    // Accessors of the wrong shape are refused at registration, fixed or not.
    EXPECT_THROW(lua::Class<Counter>(state, "Counter").Property<&Counter::SetPosition>("Bad"),
                 lua::Error);
    // Here the getter is passed where a setter is expected.
    EXPECT_THROW((lua::Class<Counter>(state, "Counter")
                      .Property<&Counter::Position, &Counter::Position>("Bad")),
                 lua::Error);
    EXPECT_EQ(counter->Size(), 16);

    // Set in C++ after the object was handed to Lua; the script below sees it because both sides
    // share the object.
    counter->label = "tag";
    const std::vector<lua::Value> both = state.Run("return c:Both()", "both.lua");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].AsInteger(), 3);
    EXPECT_EQ(both[1].AsString(), "tag");
}

// Static members are reached through the class table without an instance. DataPath has a getter
// and no setter, which makes it read-only, while logLevel is bound to the C++ variable itself.
TEST_F(Classes, StaticPropertiesFieldsAndConstantsLiveOnTheClassTable) {
    lua::Class<Util>(state, "Tessel.Util")
        .StaticProperty("DataPath", [] { return Util::dataPath; })
        .StaticField("logLevel", &Util::logLevel)
        .Constant("Version", std::string("1.0"));
    EXPECT_EQ(Eval<std::string>("Tessel.Util.DataPath .. Tessel.Util.Version"), "/data/1.0");
    // The variable is static, so the 16 written here outlasts this test.
    state.Run("Tessel.Util.logLevel = 16", "static.lua");
    EXPECT_EQ(Util::logLevel, 16);
    // Error messages use the last part of the registered name, Util, and not the full Tessel.Util.
    EXPECT_EQ(ErrorOf("Tessel.Util.DataPath = 'x'"), "class.lua:1: Util.DataPath is read-only");
    EXPECT_EQ(ErrorOf("Tessel.Util.logLevel = 'x'"),
              "class.lua:1: Util.logLevel: bad value (number expected, got string)");
    EXPECT_EQ(Util::logLevel, 16);
    // No constructor was registered, so the class table cannot be called.
    EXPECT_THAT(ErrorOf("Tessel.Util()"), HasSubstr("attempt to call"));
}

TEST_F(Classes, InheritanceFlattensBaseMembersAndAdjustsPointers) {
    // Kind is bound fixed at compile time, Greeting through a member pointer: both reach
    // derived objects the same way.
    lua::Class<Shape>(state, "Shape")
        .Function<&Shape::Kind>("Kind")
        .Field("sides", &Shape::sides)
        .StaticFunction("Describe", [](const Shape& shape) { return "shape: " + shape.Kind(); });
    // Names the base so that the members of Shape are copied over and the conversion from Circle
    // to Shape is known; radius stays with Circle.
    lua::Class<Circle>(state, "Circle").Base<Shape>().Field("radius", &Circle::radius);
    lua::Class<Unit>(state, "Unit").Base<Circle>();
    // A base member registered after the derived classes reaches them as well.
    lua::Class<Shape>(state, "Shape").Function("Greeting", &Shape::Greeting);

    auto circle = std::make_shared<Circle>();
    // This pointer has another address than circle because Shape is the second base, yet Lua must
    // recognise the same Circle.
    std::shared_ptr<Shape> asShape = circle;
    state.SetGlobal("c", asShape);  // pushed through the base: still a Circle
    state.SetGlobal("u", std::make_shared<Unit>());

    // rawget ignores metatables, so finding a function proves that it was copied into the derived
    // table and is not looked up through the base. Equals is registered nowhere in this test, so
    // the binding itself supplies it.
    for (const char* name : {"Kind", "Greeting", "Describe", "Equals"}) {
        EXPECT_EQ(Eval<std::string>(std::string("type(rawget(Circle, '") + name + "'))"),
                  "function")
            << name;
        EXPECT_EQ(Eval<std::string>(std::string("type(rawget(Unit, '") + name + "'))"), "function")
            << name;
    }
    EXPECT_EQ(Eval<std::string>("c:Greeting()"), "I am a circle");
    EXPECT_EQ(Eval<double>("c.radius"), 2.5);
    EXPECT_EQ(Eval<std::string>("Shape.Describe(u)"), "shape: circle");
    EXPECT_EQ(Eval<std::string>("Shape.Kind(u)"), "circle");
    // sides belongs to Shape, so these writes reach the right place only if the object pointer is
    // adjusted from the derived class to that base.
    state.Run("c.sides = 3; u.sides = 4", "sides.lua");
    EXPECT_EQ(circle->sides, 3);
    // The class table doubles as the metatable. c went in as a Shape pointer and still gets the
    // table of its real type, Circle.
    EXPECT_TRUE(Eval<bool>("getmetatable(c) == Circle and getmetatable(u) == Unit"));
    EXPECT_EQ(Eval<std::shared_ptr<Shape>>("u")->sides, 4);
    EXPECT_EQ(Eval<std::shared_ptr<Circle>>("c"), circle);
    // Any Shape will do for a Shape method, whichever class table it is taken from.
    EXPECT_THAT(ErrorOf("Circle.Kind(Shape.Describe)"),
                HasSubstr("bad argument #1 to 'Kind' (Shape expected, got function)"));
    // A base must be registered before the classes that derive from it.
    EXPECT_THROW(lua::Class<Oval>(state, "Oval").Base<Named>(), lua::Error);
}

TEST_F(Classes, EnumerationsAreTablesOfValuesWithIntToEnum) {
    // Counter serves only as a host here: the registered name need not match the C++ name, and the
    // function uses nothing of the object.
    lua::Class<Counter>(state, "ReadFileStream").StaticFunction("Flip", [](Endian e) {
        return e == Endian::Big ? Endian::Little : Endian::Big;
    });
    // The dotted name places the enumeration inside the ReadFileStream table.
    lua::Enum<Endian>(state, "ReadFileStream.ENUM_ENDIAN_MODE")
        .Value("ENUM_ENDIAN_MODE_BIG", Endian::Big)
        .Value("ENUM_ENDIAN_MODE_LITTLE", Endian::Little);
    EXPECT_EQ(Eval<int>("ReadFileStream.ENUM_ENDIAN_MODE.ENUM_ENDIAN_MODE_LITTLE"), 1);
    EXPECT_EQ(Eval<int>("ReadFileStream.ENUM_ENDIAN_MODE.IntToEnum(1)"), 1);
    // IntToEnum(0) is the big mode, which Flip turns into the little one.
    EXPECT_TRUE(
        Eval<bool>("ReadFileStream.Flip(ReadFileStream.ENUM_ENDIAN_MODE.IntToEnum(0)) == "
                   "ReadFileStream.ENUM_ENDIAN_MODE.ENUM_ENDIAN_MODE_LITTLE"));
    // Unknown numbers and unknown names raise errors. A misspelt name therefore does not pass as
    // nil, as an unknown member of an object would.
    EXPECT_EQ(ErrorOf("ReadFileStream.ENUM_ENDIAN_MODE.IntToEnum(5)"),
              "class.lua:1: ReadFileStream.ENUM_ENDIAN_MODE has no value 5");
    EXPECT_EQ(ErrorOf("local x = ReadFileStream.ENUM_ENDIAN_MODE.BIG"),
              "class.lua:1: ReadFileStream.ENUM_ENDIAN_MODE has no value named 'BIG'");
    EXPECT_THAT(ErrorOf("ReadFileStream.ENUM_ENDIAN_MODE.EXTRA = 3"), HasSubstr("read-only"));
}

// The generated text must follow from the registrations alone: int becomes integer, double becomes
// number, and Shape appears as the base of Circle.
TEST_F(Classes, AnnotationsComeFromTheRegistration) {
    lua::Class<Shape>(state, "Tessel.Shape")
        .Function("Kind", &Shape::Kind)
        .Field("sides", &Shape::sides);
    lua::Class<Circle>(state, "Tessel.Circle")
        .Base<Shape>()
        .ReadOnlyField("radius", &Circle::radius)
        .StaticFunction("Make",
                        [](int sides) {
                            // Returned as a shared_ptr, which may be null, so the annotation below
                            // marks the result as optional with a question mark.
                            auto circle = std::make_shared<Circle>();
                            circle->sides = sides;
                            return circle;
                        })
        .StaticFunction("Make", [](int sides, const std::string&) {
            auto circle = std::make_shared<Circle>();
            circle->sides = sides;
            return circle;
        });
    lua::Enum<Endian>(state, "Tessel.Endian").Value("Big", Endian::Big);

    const std::string text = lua::EmitAnnotations(state);
    // Tessel was never registered itself. It is declared because the dotted names need a table to
    // sit in.
    EXPECT_THAT(text, HasSubstr("\nTessel = {}\n"));
    EXPECT_THAT(text, HasSubstr("---@class Tessel.Shape\n"
                                "---@field sides integer\n"
                                "Tessel.Shape = {}\n"));
    // The colon marks a method with an implicit receiver; the static Make further down is written
    // with a dot.
    EXPECT_THAT(text, HasSubstr("---@return string\n"
                                "function Tessel.Shape:Kind() end\n"));
    EXPECT_THAT(text, HasSubstr("---@class Tessel.Circle : Tessel.Shape\n"
                                "---@field radius number read-only\n"
                                "Tessel.Circle = {}\n"));
    // The first Make registered supplies the parameters and the function line, and the second is
    // added as an overload. Parameters are numbered because C++ signatures carry no names for
    // them.
    EXPECT_THAT(text, HasSubstr("---@param arg1 integer\n"
                                "---@return Tessel.Circle?\n"
                                "---@overload fun(arg1: integer, arg2: string): Tessel.Circle?\n"
                                "function Tessel.Circle.Make(arg1) end\n"));
    // Little is left out because only Big was registered with Value.
    EXPECT_THAT(text, HasSubstr("---@enum Tessel.Endian\nTessel.Endian = {\n    Big = 0,\n}\n"));
    // Inherited members are the base's: not repeated.
    EXPECT_THAT(text, ::testing::Not(HasSubstr("function Tessel.Circle:Kind")));
}

}  // namespace
