-- Timed waits for script coroutines, timed by the engine through the script host's component.
-- A wait resumes its coroutine from the frame loop; an error there ends the coroutine and is
-- raised with the coroutine's traceback.

local host = TesselWaitHost
TesselWaitHost = nil

local create, running, resume, yield = coroutine.create, coroutine.running, coroutine.resume,
    coroutine.yield

-- The pending wait of each suspended coroutine, so that stop can cancel it.
local waits = setmetatable({}, { __mode = "k" })

local function check(co, err)
    -- traceback(co, ...) walks the failed coroutine, not the frame that resumed it
    error(debug.traceback(co, tostring(err)), 0)
end

local function resumer(co)
    return function()
        waits[co] = nil
        local ok, err = resume(co)
        if not ok then
            check(co, err)
        end
    end
end

local function current(name)
    local co = running()
    if co == nil then
        error("coroutine." .. name .. " must be called inside a coroutine", 3)
    end
    return co
end

function coroutine.start(f, ...)
    local co = create(f)
    local ok, err = resume(co, ...)
    if not ok then
        check(co, err)
    end
    return co
end

function coroutine.wait(seconds)
    local co = current("wait")
    waits[co] = host.WaitForSeconds(seconds, resumer(co))
    return yield()
end

function coroutine.step(frames)
    local co = current("step")
    waits[co] = host.WaitForFrames(frames or 1, resumer(co))
    return yield()
end

function coroutine.waitforfixedupdate()
    local co = current("waitforfixedupdate")
    waits[co] = host.WaitForFixedUpdate(resumer(co))
    return yield()
end

function coroutine.waitforendofframe()
    local co = current("waitforendofframe")
    waits[co] = host.WaitForEndOfFrame(resumer(co))
    return yield()
end

-- Waits for an engine operation: anything with isDone, IsDone or IsDone().
function coroutine.www(operation)
    local co = current("www")
    local function done()
        local value = operation.isDone
        if value == nil then
            value = operation.IsDone
        end
        if type(value) == "function" then
            value = value(operation)
        end
        return value and true or false
    end
    waits[co] = host.WaitUntil(done, resumer(co))
    return yield()
end

function coroutine.stop(co)
    local id = waits[co]
    if id then
        waits[co] = nil
        host.StopWait(id)
    end
end
