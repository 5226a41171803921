-- The game's entry points. The shell calls Game.OnInitOK once the data folder is current and the
-- scripts are loaded; from then on the scripts own the game. This demo shows one of everything:
-- it replaces the loading screen with its own first screen, loads assets, logs in through the
-- SDK, exchanges a few messages with the game server and quits.
Game = {}

local build = require "Logic.Build"
local screen = require "Logic.Screen"

-- Seconds the whole session may take; a step that never comes ends the run with exit code 1.
local TIME_LIMIT = 30
local PING = 1  -- the message code of the demo's ping; the development server echoes it
local PINGS = 3

local waitingFor = "the start"

local function fail(why)
    Log("FAILED: " .. why)
    Application.Quit(1)
end

-- The first screen's textures by name: the logo and the pictures this build brings.
local function loadPictures()
    local resources = Tessel.LuaHelper.GetResManager()
    local paths = { logo = "Art/UI/Logo/logo" }
    for name, path in pairs(build.pictures) do
        paths[name] = path
    end
    local names = {}
    for name in pairs(paths) do
        names[#names + 1] = name
    end
    table.sort(names)
    local textures = {}
    for _, name in ipairs(names) do
        resources:LoadTextureAssetSync(paths[name], function(texture)
            textures[name] = texture
        end)
        local texture = textures[name]
        if not texture then
            fail("no picture " .. paths[name])
            return nil
        end
        Log(string.format("%s: a %dx%d texture", name, texture.width, texture.height))
    end
    return textures
end

local function loadAssets()
    -- Assets of Art/Config/ come as text whatever is asked for.
    Tessel.LuaHelper.GetResManager():LoadObjectAssetSync("Art/Config/motd", function(motd)
        if not motd then
            return fail("no message of the day")
        end
        Log("message of the day: " .. motd.text:gsub("%s+$", ""))
    end)
    local textures = loadPictures()
    if textures then
        screen.Show(textures)
        Log("first screen shown")
    end
end

local function playOnline()
    local answered = 0
    waitingFor = "the game server"
    Network.Connect({
        OnReady = function()
            Log("session key received, sending " .. PINGS .. " pings")
            for i = 1, PINGS do
                Network.SendInt(PING, i * 100)
            end
            waitingFor = "the pings' answers"
        end,
        OnMessage = function(code, packet)
            if code ~= PING then
                return Log("message " .. code .. " (not for the demo)")
            end
            answered = answered + 1
            Log(string.format("pong %d of %d: %d", answered, PINGS, packet:readInt()))
            if answered == PINGS then
                Network.Close()
                Log("all done")
                Application.Quit(0)
            end
        end,
        OnFailed = fail,
    })
end

function Game.OnInitOK()
    local config = DefaultPackConfig.getIns()
    Log(string.format("build %s (%s), resource version %s", build.name, build.news,
                        config:GetCurResVersion()))
    coroutine.start(function()
        coroutine.wait(TIME_LIMIT)
        fail("nothing came from " .. waitingFor .. " within " .. TIME_LIMIT .. " seconds")
    end)

    Tessel.LuaHelper.GetLoadingManager():DestroyLoadingGO()
    Log("loading screen closed")
    loadAssets()

    waitingFor = "the SDK's login"
    PlatformManager.Login(function(result)
        if result.code ~= 0 then
            return fail("login refused: " .. tostring(result.msg))
        end
        Log("logged in as " .. tostring(result.uid))
        playOnline()
    end)
end

function Game.OnSetAdv(adv)
    Log("OnSetAdv " .. tostring(adv))
end

function Game.OnApplicationPause(paused) end

function Game.OnApplicationFocus(focused) end
