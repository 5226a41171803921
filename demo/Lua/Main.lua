-- The script host runs this file first, once the script bundle is registered, and calls Main.
-- The shell then runs Logic/Game, Logic/Network and Manager/PlatformManager and calls
-- Network.Start, Game.OnInitOK and Game.OnSetAdv.

-- The game's lines go to the engine log, so they keep their place among the shell's lines.
function Log(text)
    Debug.Log("[game] " .. text)
end

function Main()
    Log("Main: " .. (jit and jit.version or _VERSION))
end
