-- The receivers of the phone SDK's answers. The shell's platform bridge calls these functions
-- with one string, the SDK's payload (JSON from the desktop stand-in and most SDKs).
local cjson = require "cjson"

PlatformManager = {}

local loginDone

-- Asks the SDK to log in; `done` gets the decoded answer.
function PlatformManager.Login(done)
    loginDone = done
    Tessel.LuaHelper.GetPlatformManager():CallMethod("Login", { "demo" })
end

function PlatformManager.LoginResult(payload)
    local ok, result = pcall(cjson.decode, payload)
    if not ok then
        result = { code = -1, msg = "unreadable answer: " .. tostring(payload) }
    end
    local done = loginDone
    loginDone = nil
    if done then
        done(result)
    end
end

function PlatformManager.PayResult(payload)
    Log("payment: " .. payload)
end

function PlatformManager.SwitchAccountResult(payload)
    Log("account switched: " .. payload)
end

function PlatformManager.LogoutResult()
    Log("logged out")
end

-- Everything else the SDK pushes (on Android also the payment results).
function PlatformManager.ReviceMethod(payload)
    Log("from the SDK: " .. payload)
end
