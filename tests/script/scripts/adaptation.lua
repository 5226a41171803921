-- Screen adaptation as scripts reach it: UIRatioScale's flags and fill scale, on the canvas
-- below the GameManager object, and its one-time scaling at the object's first frame. Any
-- failed check ends the run with an error and a non-zero exit status.

local function check(value, what)
    if not value then
        error("check failed: " .. what, 2)
    end
end

local function near(a, b)
    return math.abs(a - b) <= 1e-4
end

local function ui(name, parent)
    local object = GameObject.New(name)
    local rect = object:AddComponent("RectTransform")
    if parent then
        rect:SetParent(parent, false)
    end
    return object, rect
end

-- The manager registry has the GameManager; its object has no "Canvas" child yet, and that is
-- an error for the caller, not a silent 1.
local gameManager = GameObject.Find("GameManager")
check(gameManager ~= nil and Tessel.LuaHelper.GetGameManager() ~= nil, "a registered GameManager")
local loose = ui("Loose")
local ratio = loose:AddComponent("UIRatioScale")
check(ratio ~= nil and loose:GetComponent("UIRatioScale") == ratio, "added and found by name")
check(ratio.adaptX and ratio.adaptY and ratio.adaptWidthToHeight and ratio.adaptHeightToWidth,
      "flags default to true")
local ok, message = pcall(function() return ratio:GetFillScale() end)
check(not ok and tostring(message):find("no child 'Canvas'"), "no canvas: " .. tostring(message))

-- A 1200 x 1920 screen matched by height against 1080 x 1920: the canvas is 1200 wide.
Screen.SetResolution(1200, 1920)
local canvasObject, canvasRect = ui("Canvas", gameManager.transform)
canvasObject:AddComponent("Canvas")
local scaler = canvasObject:AddComponent("CanvasScaler")
scaler.scaleMode = CanvasScaleMode.ScaleWithScreenSize
scaler.referenceResolution = Vector2(1080, 1920)
scaler.matchWidthOrHeight = 1
check(canvasRect.sizeDelta == Vector2(1200, 1920), "canvas size " .. tostring(canvasRect.sizeDelta))

local wide = 1200 / 1080
check(near(ratio:GetFillScale(), wide), "fill scale " .. ratio:GetFillScale())
ratio.adaptWidthToHeight = false
check(not ratio.adaptWidthToHeight and ratio:GetFillScale() == 1, "height only: sy")
ratio.adaptHeightToWidth = false
check(near(ratio:GetFillScale(), wide), "neither direction: the larger ratio")
ratio.adaptX = false
check(ratio:GetFillScale() == 1, "no horizontal adaptation: 1")
ratio.adaptX = true

-- The scaled object of a layout scales itself once, at its first frame.
local panelObject = ui("Panel", canvasRect)
local scaled = ui("Scaled", panelObject.transform)
local part = ui("Part", scaled.transform)
local scaledRatio = scaled:AddComponent("UIRatioScale")
local frames = 0
UpdateBeat:Add(function()
    frames = frames + 1
    if frames == 2 then
        local s = scaled.transform.localScale
        check(near(s.x, wide) and near(s.y, wide) and near(s.z, wide), "scaled " .. tostring(s))
        check(part.transform.localScale == Vector3(1, 1, 1), "its children keep their own scale")
        Object.Destroy(scaledRatio)
    elseif frames == 3 then
        check(IsNil(scaledRatio) and scaledRatio:Equals(nil), "a destroyed component is nil")
        print("adaptation checks passed")
        Application.Quit(0)
    end
end)
