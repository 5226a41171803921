-- The script interface as game scripts see it, run by `tessel exec` with the whole catalogue:
-- class placement, calls, values, properties, objects, destroyed objects, arrays, errors and
-- enumerations. Any failed check ends the run with an error and a non-zero exit status.

local function check(value, what)
    if not value then
        error("check failed: " .. what, 2)
    end
end

-- The message of the error `f` raises; a call that succeeds fails the check.
local function errorOf(f)
    local ok, message = pcall(f)
    check(not ok, "an error was expected")
    return tostring(message)
end

-- `expected` is plain text; `atLine` also wants the script's position in front.
local function checkError(f, expected, atLine)
    local message = errorOf(f)
    check(message:find(expected, 1, true), "error '" .. message .. "' lacks '" .. expected .. "'")
    check(not atLine or message:find("^interface%.lua:%d+: "), "no position in '" .. message .. "'")
end

-- Placement and calls.
local p = Packet()
check(getmetatable(p) == Packet, "getmetatable gives the class table")
check(getmetatable(Packet.New()) == Packet, "New is the constructor")
check(type(Tessel.Util.Random) == "function" and type(Tessel.LuaHelper.GetType) == "function",
      "shell classes live in Tessel")
p:writeInt(1) -- the first write also reserves the header
local start = p.Position
p:writeInt(5)
Packet.writeInt(p, 6)
check(p.Position == start + 8, "method and function syntax write alike")
local whole, fraction = Tessel.Util.Random(1, 5), Tessel.Util.Random(0.5, 0.75)
check(whole == math.floor(whole) and whole >= 1 and whole <= 5, "whole numbers pick the integer overload")
check(fraction >= 0.5 and fraction <= 0.75, "fractions pick the float overload")

-- Values, properties and their errors, with the script's line in front.
checkError(function() p:writeByte(300) end,
           "bad argument #1 to 'writeByte' (number 300 is out of range for uint8)", true)
checkError(function() p:writeInt(nil) end,
           "bad argument #1 to 'writeInt' (number expected, got nil)", true)
checkError(function() p.Size = 3 end, "Packet.Size is read-only", true)
checkError(function() p.Foo = 3 end, "Packet has no field or property 'Foo' to set")
check(p.Foo == nil, "an unknown name reads as nil")
checkError(function() local size = Packet.Size(p) end, "attempt to call")

-- Objects: one userdata per object, the names tostring gives.
local go = GameObject.New("probe")
check(rawequal(go.transform, go.transform), "one userdata per object")
check(rawequal(go.transform.gameObject, go), "the same object through another path")
check(tostring(go) == "probe (GameObject)", "engine object text: " .. tostring(go))
check(tostring(p):find("^Packet: "), "shared object text: " .. tostring(p))

-- Arrays from the shell: 0-based, Length, ToTable; tables are accepted where arrays are taken.
local names = VersionUtils.GetVersionList({ "1.0.0", "1.0.1", "1.0.2" }, "1.0.0", "1.0.2")
check(names.Length == 2 and #names == 2, "array length")
check(names[0] == "1.0.1" and names[1] == "1.0.2", "0-based elements")
local copy = names:ToTable()
check(type(copy) == "table" and copy[1] == "1.0.1" and #copy == 2, "ToTable is 1-based")
checkError(function() return (names[2]) end, "index 2 is outside the array (Length 2)")

-- Enumerations.
local Endian = ReadFileStream.ENUM_ENDIAN_MODE
check(Endian.ENUM_ENDIAN_MODE_BIG == 0 and Endian.ENUM_ENDIAN_MODE_LITTLE == 1, "enum values")
check(Endian.IntToEnum(1) == 1, "IntToEnum of a value")
checkError(function() return (Endian.IntToEnum(7)) end, "has no value 7")
checkError(function() return (Endian.Missing) end, "has no value named 'Missing'")
checkError(function() Endian.X = 1 end, "is read-only: cannot set 'X'")

-- Destroyed objects: Destroy takes effect at the end of the frame; from then on the kept
-- handle is nil to IsNil and Equals, and any access is a clear error.
Object.Destroy(go)
check(not IsNil(go), "alive until the end of the frame")
coroutine.start(function()
    coroutine.step()
    coroutine.step()
    check(IsNil(go) and go:Equals(nil), "a destroyed object is nil")
    check(tostring(go) == "destroyed GameObject", "destroyed text: " .. tostring(go))
    checkError(function() local name = go.name end,
               "GameObject.name: the GameObject has been destroyed but is still accessed", true)
    check(GameObject.Find("probe") == nil, "a shell function never returns a destroyed object")
    Application.Quit(0)
end)
