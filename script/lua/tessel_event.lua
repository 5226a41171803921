-- Script-side events. A handler is a function, or a function with the object it is called on.
-- Handlers added during a call run from the next call on; a handler removed during a call is
-- not called any more, even later in the same call. A handler that fails does not keep the
-- others from running: once all have run, the call raises the failures with their tracebacks.

local xpcall, traceback, tostring, concat = xpcall, debug.traceback, tostring, table.concat

local Event = {}
Event.__index = Event

function Event.New(name)
    -- Call is stored in each event as well: the frame driver reads it without metatables.
    return setmetatable({ name = name, handlers = {}, Call = Event.Call }, Event)
end

local function find(handlers, func, obj)
    for i, h in ipairs(handlers) do
        if h.func == func and h.obj == obj then
            return i
        end
    end
end

function Event:Add(func, obj)
    if type(func) ~= "function" then
        error(self.name .. ":Add expects a function, got " .. type(func), 2)
    end
    if find(self.handlers, func, obj) then
        return
    end
    self.handlers[#self.handlers + 1] = { func = func, obj = obj }
end

function Event:Remove(func, obj)
    local i = find(self.handlers, func, obj)
    if i then
        self.handlers[i].removed = true
        table.remove(self.handlers, i)
    end
end

function Event:Count()
    return #self.handlers
end

function Event:Clear()
    for _, h in ipairs(self.handlers) do
        h.removed = true
    end
    self.handlers = {}
end

function Event:Call(...)
    local snapshot = {}
    for i, h in ipairs(self.handlers) do
        snapshot[i] = h
    end
    local failures
    for _, h in ipairs(snapshot) do
        if not h.removed then
            local ok, failure
            if h.obj ~= nil then
                ok, failure = xpcall(h.func, traceback, h.obj, ...)
            else
                ok, failure = xpcall(h.func, traceback, ...)
            end
            if not ok then
                failures = failures or {}
                failures[#failures + 1] = tostring(failure)
            end
        end
    end
    if failures then
        error(self.name .. ": " .. concat(failures, "\n"), 0)
    end
end

Event.__call = Event.Call

_G.Event = Event
UpdateBeat = Event.New("UpdateBeat")
LateUpdateBeat = Event.New("LateUpdateBeat")
FixedUpdateBeat = Event.New("FixedUpdateBeat")
