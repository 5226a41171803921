-- UI geometry as scripts use it: 2D vectors, rectangle transforms, canvases, scalers and
-- cameras. Any failed check ends the run with an error and a non-zero exit status.

local function check(value, what)
    if not value then
        error("check failed: " .. what, 2)
    end
end

local function near(a, b, tolerance)
    return math.abs(a - b) <= (tolerance or 1e-4)
end

-- 2D vectors: arithmetic, tolerant equality, angles in degrees.
local a, b = Vector2(3, 4), Vector2.New(1, 2)
check((a + b).x == 4 and (a + b).y == 6, "addition")
check(a - b == Vector2(2, 2), "subtraction and equality")
check(a * 2 == Vector2(6, 8) and 2 * a == Vector2(6, 8) and a / 2 == Vector2(1.5, 2), "scaling")
check(-a == Vector2(-3, -4), "negation")
check(a.magnitude == 5 and a.sqrMagnitude == 25, "length")
check(Vector2(1e-6, 0) == Vector2.zero, "equality allows a tiny distance")
check(Vector2(1e-4, 0) ~= Vector2.zero, "but no more")
check(near(Vector2.Angle(Vector2.right, Vector2.up), 90), "angle in degrees")
check(near(Vector2.SignedAngle(Vector2.up, Vector2.right), -90), "clockwise is negative")
check(Vector2.Lerp(Vector2.zero, Vector2(10, 0), 2) == Vector2(10, 0), "lerp clamps")
check(tostring(Vector2(1.5, -2)) == "(1.5, -2)", "printable: " .. tostring(Vector2(1.5, -2)))
local moved = Vector3(1, 2, 3) + Vector3(1, 1, 1) * 2
check(moved == Vector3(3, 4, 5), "3D arithmetic")

-- A canvas over a 1536 x 2048 screen scaled to a 1080 x 1920 reference by height.
Screen.SetResolution(1536, 2048)
local canvasObject = GameObject.New("Canvas")
local canvas = canvasObject:AddComponent("Canvas")
local scaler = canvasObject:AddComponent("CanvasScaler")
scaler.scaleMode = CanvasScaleMode.ScaleWithScreenSize
scaler.referenceResolution = Vector2(1080, 1920)
scaler.matchWidthOrHeight = 1
check(canvas.isRootCanvas and canvas.renderMode == CanvasRenderMode.ScreenOverlay, "a root overlay")
local canvasRect = canvasObject:GetComponent("RectTransform")
check(canvasRect == canvasObject.transform, "the canvas's transform is its rectangle")
check(canvasRect.sizeDelta.x == 1440 and canvasRect.sizeDelta.y == 1920,
      "canvas size " .. tostring(canvasRect.sizeDelta))
check(near(canvas.scaleFactor, 2048 / 1920), "scale factor")

-- A panel stretched over the canvas with a 20-unit margin, and a button in it.
local panelObject = GameObject.New("Panel")
local panel = panelObject:AddComponent("RectTransform")
panel:SetParent(canvasRect, false)
panel.anchorMin = Vector2(0, 0)
panel.anchorMax = Vector2(1, 1)
panel.offsetMin = Vector2(20, 20)
panel.offsetMax = Vector2(-20, -20)
check(panel.localRect.width == 1400 and panel.localRect.height == 1880, "stretched panel")
check(panel.sizeDelta == Vector2(-40, -40), "its explicit size")

local buttonObject = GameObject.New("Button")
local button = buttonObject:AddComponent("RectTransform")
button:SetParent(panel, false)
button.sizeDelta = Vector2(200, 100)
button.anchoredPosition = Vector2(0, 0)
local corners = button.worldCorners
check(#corners == 4, "four corners, indexed from 0 like every native array")
-- Over the screen world units are pixels: the button is centred on the 1536 x 2048 screen.
local scale = 2048 / 1920
check(near(corners[0].x, 768 - 100 * scale, 1e-2) and near(corners[0].y, 1024 - 50 * scale, 1e-2),
      "lower-left corner")
check(near(corners[2].x, 768 + 100 * scale, 1e-2) and near(corners[2].y, 1024 + 50 * scale, 1e-2),
      "upper-right corner")
check(corners[1].x == corners[0].x and corners[1].y == corners[2].y, "upper-left corner")
check(RectGeometry.RectContainsScreenPoint(button, Vector2(768, 1024)), "the centre is inside")
check(not RectGeometry.RectContainsScreenPoint(button, Vector2(100, 100)), "a far point is not")
local localPoint = RectGeometry.ScreenToRectLocalPoint(button, Vector2(768, 1024))
check(localPoint == Vector2(0, 0), "screen centre is the button's origin: " .. tostring(localPoint))
local screenPoint = RectGeometry.WorldToScreenPoint(nil, button.position)
check(near(screenPoint.x, 768, 1e-2) and near(screenPoint.y, 1024, 1e-2), "world to screen")

-- Resizing the panel moves the anchored button with it.
panel.pivot = Vector2(0, 0)
check(button.anchoredPosition == Vector2(0, 0), "the button keeps its anchored position")

-- A camera: conversions and properties.
local cameraObject = GameObject.New("Camera")
local camera = cameraObject:AddComponent("Camera")
camera.orthographic = true
camera.orthographicSize = 5
cameraObject.transform.position = Vector3(0, 0, -10)
local projected = camera:WorldToScreenPoint(Vector3(0, 0, 0))
check(near(projected.x, 768) and near(projected.y, 1024) and near(projected.z, 10), "projection")
local ray = camera:ScreenPointToRay(Vector3(768, 1024, 0))
check(ray.direction == Vector3(0, 0, 1), "orthographic rays look ahead")
check(camera.pixelWidth == 1536 and camera.pixelHeight == 2048, "pixel size of the screen")

canvas.renderMode = CanvasRenderMode.ScreenCamera
canvas.worldCamera = camera
canvas.planeDistance = 10
check(canvas.worldCamera == camera, "the canvas's camera")
check(near(canvasRect.position.z, 0), "the canvas sits on the camera's plane")
check(RectGeometry.RectContainsScreenPoint(button, Vector2(768, 1024), camera),
      "seen through the camera")

local group = panelObject:AddComponent("CanvasGroup")
group.alpha = 3
check(group.alpha == 1 and group.interactable and group.blocksHitTests, "group defaults, clamped alpha")
Application.Quit(0)
