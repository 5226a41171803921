/*
 * Lets C++ load and run Lua chunks and read, set or call globals by dotted path. Work on the Lua
 * state starts with Checked, which refuses a closed state or a foreign thread before m_core is
 * used. Several State objects can share one core, but only one with m_owned set closes the state.
 * Run and RunFile work on the core's call thread, while Load, lookups and stores use the main
 * thread; results are taken into Value or Function objects before the stack is put back.
 */
#include "lua/state.h"

#include <cstring>
#include <string>

namespace lua {

namespace {

// "@name" shows the name itself in messages ("Main.lua:3:"), as Lua does for files.
std::string ChunkName(std::string_view name) {
    // Lua reads a leading '@' or '=' as a marker, so a name that has one is kept: "=init" stays,
    // "Main.lua" becomes "@Main.lua".
    if (!name.empty() && (name.front() == '@' || name.front() == '=')) {
        return std::string(name);
    }
    std::string chunk(1, '@');
    chunk.append(name);
    return chunk;
}

// The results above `handler`; the stack goes back to `top`.
std::vector<Value> TakeResults(lua_State* L, int handler, int top) {
    std::vector<Value> results;
    const int last = lua_gettop(L);
    for (int i = handler + 1; i <= last; ++i) {
        results.push_back(Value::FromStack(L, i));
    }
    lua_settop(L, top);
    return results;
}

// Pushes the value at a dotted path given in pieces (nil when a part is missing). Raw reads
// only: looking a name up never runs script code.
void PushPath(lua_State* L, State::Path path) {
    bool first = true;
    for (std::string_view piece : path) {
        const char* part = piece.data();
        const char* const end = part + piece.size();
        while (true) {
            // A piece runs to its next dot or to its end, so {"Game.UI", "Show"} makes three
            // lookups. A trailing dot looks up an empty key.
            const auto* dot = part == end ? nullptr
                                          : static_cast<const char*>(std::memchr(
                                                part, '.', static_cast<size_t>(end - part)));
            const size_t length = static_cast<size_t>((dot ? dot : end) - part);
            if (first) {
                lua_pushlstring(L, part, length);
                lua_rawget(L, LUA_GLOBALSINDEX);
                first = false;
            } else if (lua_istable(L, -1)) {
                lua_pushlstring(L, part, length);
                lua_rawget(L, -2);
                // The child takes its parent's slot, so one value is on the stack at any depth.
                lua_replace(L, -2);
            } else {
                // lua_rawget needs a table, so a non-table is swapped for nil and the rest of the
                // path is dropped.
                lua_settop(L, -2);
                lua_pushnil(L);
                return;
            }
            if (!dot) {
                break;
            }
            part = dot + 1;
        }
    }
    // An empty path did no lookup; nil is still pushed because the callers pop one value.
    if (first) {
        lua_pushnil(L);
    }
}

}  // namespace

State::State() {
    lua_State* L = luaL_newstate();
    if (!L) {
        throw Error("cannot create a Lua state: out of memory");
    }
    try {
        luaL_openlibs(L);
        m_core = detail::Core::Attach(L, true);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the state is closed here.
        lua_close(L);
        throw;
    }
    m_owned = true;
}

State::State(std::shared_ptr<detail::Core> core, bool owned)
    : m_core(std::move(core)), m_owned(owned) {}

State State::Wrap(lua_State* L) {
    return State(detail::SharedCoreOf(L), false);
}

State::~State() {
    Close();
}

State::State(State&& other) noexcept : m_core(std::move(other.m_core)), m_owned(other.m_owned) {
    other.m_owned = false;
}

State& State::operator=(State&& other) noexcept {
    // Without this check a move onto itself would close the state. Otherwise an owned state is
    // closed before its core is replaced.
    if (this != &other) {
        Close();
        m_core = std::move(other.m_core);
        m_owned = other.m_owned;
        other.m_owned = false;
    }
    return *this;
}

lua_State* State::Raw() const {
    return m_core ? m_core->MainThread() : nullptr;
}

detail::Core& State::GetCore() const {
    Checked();
    return *m_core;
}

lua_State* State::Checked() const {
    lua_State* L = Raw();
    if (!L) {
        throw Error("the Lua state has been closed");
    }
    if (!m_core->OnOwnerThread()) {
        throw Error("the Lua state is used from a thread that does not own it");
    }
    return L;
}

void State::OpenLibs() {
    luaL_openlibs(Checked());
}

void State::Close() {
    if (!m_owned || !m_core) {
        return;
    }
    // Cleared before closing, so a second call, even one made while finalizers run, returns above.
    m_owned = false;
    if (lua_State* L = m_core->MainThread()) {
        // Handles see the state as closed before any finalizer runs.
        m_core->Detach();
        lua_close(L);
    }
}

std::vector<Value> State::Run(std::string_view code, std::string_view chunkName) {
    Checked();
    lua_State* L = m_core->CallThread();
    const int top = lua_gettop(L);
    // The handler takes the slot just above the old top. The chunk and then its results sit above
    // it, where TakeResults starts reading.
    const int handler = top + 1;
    m_core->PushHandler(L);
    const std::string name = ChunkName(chunkName);
    if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, top);
        throw Error(std::move(message));
    }
    m_core->ProtectedCall(L, handler, 0, LUA_MULTRET);
    return TakeResults(L, handler, top);
}

std::vector<Value> State::RunFile(const std::string& path) {
    Checked();
    lua_State* L = m_core->CallThread();
    const int top = lua_gettop(L);
    const int handler = top + 1;
    m_core->PushHandler(L);
    // A file that cannot be opened and one that does not compile both end here, with the message
    // on top of the stack.
    if (luaL_loadfile(L, path.c_str()) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, top);
        throw Error(std::move(message));
    }
    m_core->ProtectedCall(L, handler, 0, LUA_MULTRET);
    return TakeResults(L, handler, top);
}

Function State::Load(std::string_view code, std::string_view chunkName) {
    lua_State* L = Checked();
    const std::string name = ChunkName(chunkName);
    if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) {
        std::string message = lua_tostring(L, -1);
        lua_settop(L, -2);
        throw Error(std::move(message));
    }
    // The handle takes its reference while the function is still on the stack, where it cannot be
    // collected.
    Function function(L, -1);
    lua_settop(L, -2);
    return function;
}

Function State::GetFunction(std::string_view path) const {
    lua_State* L = Checked();
    PushPath(L, {path});
    Function function;
    if (lua_type(L, -1) == LUA_TFUNCTION) {
        function = Function(L, -1);
    }
    lua_settop(L, -2);
    return function;
}

bool State::CallAt(Path path, std::span<const Value> args, std::vector<Value>* results) const {
    Checked();
    const int count = static_cast<int>(args.size());
    detail::CallFrame frame(*m_core, count);
    m_core->PushNamedCaller(frame.L(), path, count);
    frame.PushValues(args);
    // Even when results are dropped one is asked for, because the first result slot is where the
    // marker for a missing function shows up.
    frame.Call(count, results ? LUA_MULTRET : 1);
    // A call that returned nothing leaves no value there, which is not the marker either.
    if (detail::IsNoSuchFunction(frame.L(), frame.Handler() + 1)) {
        return false;
    }
    if (results) {
        *results = frame.Results();
    }
    return true;
}

bool State::CallGlobal(Path path, std::span<const Value> args) const {
    return CallAt(path, args, nullptr);
}

std::optional<std::vector<Value>> State::CallGlobalReturn(Path path,
                                                          std::span<const Value> args) const {
    std::vector<Value> results;
    // An empty vector means the function ran and returned nothing; nullopt means there was no
    // function to call.
    if (!CallAt(path, args, &results)) {
        return std::nullopt;
    }
    return results;
}

Value State::GetGlobal(std::string_view path) const {
    lua_State* L = Checked();
    PushPath(L, {path});
    Value value = Value::FromStack(L, -1);
    lua_settop(L, -2);
    return value;
}

// Expects the value on top of the stack and pops it, also when a part turns out not to be a table.
// For "A.B.C" the loop finds or creates A and B, then C is stored in B. Access is raw, so no
// metamethods run.
void State::SetGlobalTop(std::string_view path) {
    lua_State* L = Checked();
    const std::vector<std::string_view> parts = detail::SplitPath(path);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        lua_pushlstring(L, parts[i].data(), parts[i].size());
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_settop(L, -2);
            lua_newtable(L);
            lua_pushlstring(L, parts[i].data(), parts[i].size());
            // The second copy is stored in the parent; the first stays on the stack as the next
            // table to enter.
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (!lua_istable(L, -1)) {
            // Pops the value, the parent table and the non-table, so the failed call leaves
            // nothing behind.
            lua_settop(L, -4);
            throw Error("cannot set " + std::string(path) + ": " + std::string(parts[i]) +
                        " is not a table");
        }
        lua_remove(L, -2);
    }
    lua_pushlstring(L, parts.back().data(), parts.back().size());
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_settop(L, -3);
}

void State::Collect() {
    lua_State* L = Checked();
    // Drained first, so that values these references held can go in this same collection.
    m_core->DrainPendingUnrefs();
    lua_gc(L, LUA_GCCOLLECT, 0);
}

int State::Gc(int what, int data) {
    return lua_gc(Checked(), what, data);
}

}  // namespace lua
