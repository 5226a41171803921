-- The game's first screen, drawn with the engine's UI classes: a backdrop over the whole screen
-- and a card in the middle with this build's banner, the logo and an accent stripe. The logo came
-- with the first release; the backdrop and the banner come with the updates (Logic/Build lists
-- what a build brings), so a build without them shows the plain colours.
local Screen = {}

local BACKGROUND = Color(0.12, 0.16, 0.24)
local CARD = Color(0.96, 0.94, 0.89)
local ACCENT = Color(0.24, 0.5, 0.8)

local function uiObject(name, parent)
    local object = GameObject.New(name)
    local rect = object:AddComponent("RectTransform")
    rect:SetParent(parent, false)
    return object, rect
end

-- Stretched over the parent, `inset` units in from each side.
local function stretch(rect, inset)
    rect:SetAnchors(Vector2.zero, Vector2.one)
    rect.offsetMin = Vector2(inset, inset)
    rect.offsetMax = Vector2(-inset, -inset)
end

local function panel(name, parent, color)
    local object, rect = uiObject(name, parent)
    object:AddComponent("Image").color = color
    return rect
end

local function picture(name, parent, texture)
    local object, rect = uiObject(name, parent)
    object:AddComponent("RawImage").texture = texture
    return rect
end

-- `textures` maps "logo" and the names in `build.pictures` to loaded textures.
function Screen.Show(textures)
    local canvasObject = GameObject.New("GameScreen")
    canvasObject:AddComponent("Canvas")
    local scaler = canvasObject:AddComponent("CanvasScaler")
    scaler.scaleMode = CanvasScaleMode.ScaleWithScreenSize
    scaler.referenceResolution = Vector2(1280, 720)
    scaler.matchWidthOrHeight = 1
    local root = canvasObject.transform

    stretch(panel("Background", root, BACKGROUND), 0)
    if textures.backdrop then
        stretch(picture("Backdrop", root, textures.backdrop), 0)
    end

    -- The card: 640 x 480 in the middle.
    local card = panel("Card", root, CARD)
    card.sizeDelta = Vector2(640, 480)
    card.anchoredPosition = Vector2.zero

    -- The banner along the card's top edge, 16 units in, at the picture's 16:9.
    if textures.banner then
        local banner = picture("Banner", card, textures.banner)
        banner:SetAnchors(Vector2(0, 1), Vector2(1, 1))
        banner.pivot = Vector2(0.5, 1)
        banner.sizeDelta = Vector2(-32, 342)
        banner.anchoredPosition = Vector2(0, -16)
    end

    -- The logo, a 16 x 16 picture, six times its size in the lower-left corner.
    local logo = picture("Logo", card, textures.logo)
    logo:SetAnchors(Vector2.zero, Vector2.zero)
    logo.pivot = Vector2.zero
    logo.sizeDelta = Vector2(96, 96)
    logo.anchoredPosition = Vector2(16, 13)

    -- The accent stripe beside it, up to the card's right margin.
    local stripe = panel("Stripe", card, ACCENT)
    stripe:SetAnchors(Vector2.zero, Vector2(1, 0))
    stripe.offsetMin = Vector2(128, 40)
    stripe.offsetMax = Vector2(-16, 64)
    return canvasObject
end

return Screen
