-- The game's side of the network. The shell hands every connection event and every server
-- message to Network.OnSocket, on the main thread, with its code and its packet.
Network = {}

-- Connection events share the number space of the game's message codes.
local CONNECT, EXCEPTION, GET_KEY, CONNECT_FAIL = 101, 102, 105, 107

local listener

function Network.Start()
    Log("Network.Start")
end

function Network.Unload()
    listener = nil
end

-- Connects to the game server the pack configuration names (diyInfo.txt, the version check, or
-- the build's default). `events` has OnReady(), OnMessage(code, packet) and OnFailed(why).
function Network.Connect(events)
    listener = events
    local config = DefaultPackConfig.getIns()
    Log(string.format("connecting to the game server %s:%d", config.TCPIP, config.TCPPORT))
    Tessel.LuaHelper.GetNetManager():SendTCPConnect(config.TCPIP, config.TCPPORT)
end

-- A message of one int: the body format is the game's own choice.
function Network.SendInt(code, value)
    local packet = Packet()
    packet:BeginPacket(code)
    packet:writeInt(value)
    packet:EndPacket()
    Tessel.LuaHelper.GetNetManager():SendMessage(packet)
end

function Network.Close()
    listener = nil
    Tessel.LuaHelper.GetNetManager():CloseConnect()
end

function Network.OnSocket(code, packet)
    if not listener then
        return
    end
    if code == CONNECT then
        Log("connected to " .. packet:readString())
    elseif code == GET_KEY then
        -- The session key has arrived: from now on messages are enciphered and sent.
        listener.OnReady()
    elseif code == EXCEPTION then
        listener.OnFailed("the connection failed")
    elseif code == CONNECT_FAIL then
        listener.OnFailed("the connect timed out")
    else
        listener.OnMessage(code, packet)
    end
end
