/*
 * Makes the UI components, the touch registry and the skeleton classes usable from Lua.
 * RegisterUiBindings is the entry point: it fills the one state it is given, calling
 * RegisterRenderingEffectBindings and RegisterControls part-way through. Each chain ties the
 * string a script uses to a C++ member, so renaming a member breaks the build here, while changing
 * a string only shows up when a script runs. Members that need no adapting are bound by pointer.
 * Lambdas step in where an argument may be absent, a value must be checked, ownership matters or a
 * figure may have no skeleton yet.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/shader.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_figure.h"
#include "engine/ui/camera.h"
#include "engine/ui/input_event.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "lua/class.h"
#include "lua/state.h"
#include "ui/bone_follower_graphic.h"
#include "ui/btn2_statu_component.h"
#include "ui/change_material_texture.h"
#include "ui/circle_guidance_controller.h"
#include "ui/destroy_control.h"
#include "ui/eff_layer.h"
#include "ui/font_status.h"
#include "ui/get_world_corners_util.h"
#include "ui/guidance_event_penetrate.h"
#include "ui/guide_highlight_mask.h"
#include "ui/image_fill_rolling.h"
#include "ui/init_on_start.h"
#include "ui/link_image_text.h"
#include "ui/model_lua_utils.h"
#include "ui/model_raycast_hit_util.h"
#include "ui/nested_scroll_rect2.h"
#include "ui/number_rolling.h"
#include "ui/rapid_blur_effect_utlis.h"
#include "ui/scroll_dir.h"
#include "ui/scroll_page_one.h"
#include "ui/scroll_rect_scroll.h"
#include "ui/skeleton_skin_change_util.h"
#include "ui/tab_component.h"
#include "ui/time_pass_mill_second.h"
#include "ui/ui_button_action.h"
#include "ui/ui_image_anima.h"
#include "ui/ui_ratio_scale.h"

namespace Tessel {
namespace {

// Called from RegisterUiBindings with the same state. The effect components are bound purely by
// member pointer, so no argument is checked or adapted on the way in.
void RegisterRenderingEffectBindings(lua::State& state) {
    // CurShader is open for direct assignment beside SetShader. Writing the field stores the
    // shader without running SetShader, so the two are not interchangeable if the method does more
    // than store.
    lua::Class<RapidBlurEffectUtlis>(state, "RapidBlurEffectUtlis")
        .Base<engine::Behaviour>()
        .Function<&RapidBlurEffectUtlis::SetShader>("SetShader")
        .Field("CurShader", &RapidBlurEffectUtlis::CurShader)
        .Field("DownSampleNum", &RapidBlurEffectUtlis::DownSampleNum)
        .Field("BlurSpreadSize", &RapidBlurEffectUtlis::BlurSpreadSize)
        .Field("BlurIterations", &RapidBlurEffectUtlis::BlurIterations);

    // Data only: a script can read and write both members, but no method is bound that would act
    // on a new value.
    lua::Class<EffLayer>(state, "EffLayer")
        .Base<engine::Behaviour>()
        .Field("layer", &EffLayer::layer)
        .Field("canvasObj", &EffLayer::canvasObj);

    // The string "LoadAssetCallbck" is the name scripts call, so it has to stay spelled this way
    // even if the C++ method is renamed.
    lua::Class<ChangeMaterialTexture>(state, "ChangeMaterialTexture")
        .Base<engine::Behaviour>()
        .Function<&ChangeMaterialTexture::ChangeTexture>("ChangeTexture")
        .Function<&ChangeMaterialTexture::LoadAssetCallbck>("LoadAssetCallbck")
        .Function<&ChangeMaterialTexture::PlayDead>("PlayDead")
        .Function<&ChangeMaterialTexture::SetAlive>("SetAlive");
}

}  // namespace

namespace {

// Pointer handlers that scripts call take the event they were given, or none.
template <class T>
auto ForwardPointer(void (T::*handler)(engine::PointerEvent&)) {
    // The handler takes a reference and cannot receive "no event" itself, so this wrapper covers
    // both forms of it: an empty optional and an optional holding a null pointer. T is deduced
    // from the member pointer, so a const handler or one that returns a value does not match and
    // fails to compile.
    return [handler](T& self, std::optional<engine::PointerEvent*> event) {
        // Lives only for this call, so a handler must not keep a reference to it, and whatever it
        // writes here is lost. Both branches of the conditional below are lvalues, so a given
        // event is passed on without a copy and the handler's changes reach the script's own
        // object.
        engine::PointerEvent none;
        (self.*handler)(event.value_or(nullptr) ? **event : none);
    };
}

// Called from RegisterUiBindings. Handlers that go through ForwardPointer can be called from a
// script without an event; the other methods here are bound as they are.
void RegisterControls(lua::State& state) {
    // Scripts get the two directions by name; the setter of ScrollPageOne.Dir below accepts
    // exactly these. A new direction has to be added both here and in that check, or scripts
    // cannot name it or have it refused.
    lua::Enum<ScrollDir>(state, "ScrollDir")
        .Value("Horizontal", ScrollDir::Horizontal)
        .Value("Vertical", ScrollDir::Vertical);

    // Dir is a property with its own setter, where a plain field would store whatever the script
    // passed. CurCenterChildItem has a getter and no setter, so scripts can read it but not assign
    // it.
    lua::Class<ScrollPageOne>(state, "ScrollPageOne")
        .Base<engine::Behaviour>()
        .Function("OnBeginDrag", ForwardPointer(&ScrollPageOne::OnBeginDrag))
        .Function("OnDrag", ForwardPointer(&ScrollPageOne::OnDrag))
        .Function("OnEndDrag", ForwardPointer(&ScrollPageOne::OnEndDrag))
        .Property<&ScrollPageOne::CurCenterChildItem>("CurCenterChildItem")
        .Property(
            "Dir", [](const ScrollPageOne& self) { return self.Dir; },
            [](ScrollPageOne& self, ScrollDir dir) {
                // An enum variable can hold a number that belongs to no enumerator, so the value
                // is compared with both names. A refused 7, for example, gives "ScrollPageOne.Dir:
                // 7 is none of the ScrollDir values".
                if (dir != ScrollDir::Horizontal && dir != ScrollDir::Vertical) {
                    throw engine::ArgumentError(
                        "ScrollPageOne.Dir: " + std::to_string(static_cast<int>(dir)) +
                        " is none of the ScrollDir values");
                }
                // Reached only after the check, so a refused value leaves the previous direction
                // in place.
                self.Dir = dir;
            })
        .Field("MoveToCenterSpeed", &ScrollPageOne::MoveToCenterSpeed);

    lua::Class<ScrollRectScroll>(state, "ScrollRectScroll")
        .Base<engine::Behaviour>()
        .Function<&ScrollRectScroll::ToStopScrollMax>("ToStopScrollMax")
        .Field("interval", &ScrollRectScroll::interval);

    // The member that holds the "IsInitWhenAwake" setting is bound next to InitChild, so a script
    // can change the setting and can also call InitChild itself.
    lua::Class<TabComponent>(state, "TabComponent")
        .Base<engine::Behaviour>()
        .Function<&TabComponent::CloseTabList>("CloseTabList")
        .Function<&TabComponent::InitChild>("InitChild")
        .Function<&TabComponent::AddTabClick>("AddTabClick")
        .Function<&TabComponent::OnTabClick>("OnTabClick")
        .Function<&TabComponent::SetSelect>("SetSelect")
        .Field("IsInitWhenAwake", &TabComponent::IsInitWhenAwake)
        .Field("NormalName", &TabComponent::NormalName)
        .Field("SelectName", &TabComponent::SelectName);

    // isSelect is a plain field beside SetSelect: assigning it changes the stored value and
    // nothing else, while SetSelect runs the component's own code. Scripts that want the method's
    // effect have to call the method.
    lua::Class<Btn2StatuComponent>(state, "Btn2StatuComponent")
        .Base<engine::Behaviour>()
        .Function<&Btn2StatuComponent::InitChild>("InitChild")
        .Function<&Btn2StatuComponent::AddClick>("AddClick")
        .Function<&Btn2StatuComponent::SetSelect>("SetSelect")
        .Field("IsInitWhenAwake", &Btn2StatuComponent::IsInitWhenAwake)
        .Field("NormalName", &Btn2StatuComponent::NormalName)
        .Field("SelectName", &Btn2StatuComponent::SelectName)
        .Field("isSelect", &Btn2StatuComponent::isSelect);

    // The three pointer handlers go through ForwardPointer, so a script can trigger them without
    // having an event at hand. setScale and resetScale are bound directly and follow their own
    // signatures.
    lua::Class<UIButtonAction>(state, "UIButtonAction")
        .Base<engine::Behaviour>()
        .Function<&UIButtonAction::setScale>("setScale")
        .Function<&UIButtonAction::resetScale>("resetScale")
        .Function("OnPointerDown", ForwardPointer(&UIButtonAction::OnPointerDown))
        .Function("OnPointerUp", ForwardPointer(&UIButtonAction::OnPointerUp))
        .Function("OnPointerExit", ForwardPointer(&UIButtonAction::OnPointerExit));
}

}  // namespace

// Registration goes into the given state alone, so every further Lua state needs its own call
// before its scripts can use these classes. The two using declarations shorten the lambda
// signatures below.
void RegisterUiBindings(lua::State& state) {
    using engine::Camera;
    using engine::Vector2;

    // The four adapt members are plain fields. Changing one from a script stores the value and
    // does not call GetFillScale.
    lua::Class<UIRatioScale>(state, "UIRatioScale")
        .Base<engine::Behaviour>()
        .Function<&UIRatioScale::GetFillScale>("GetFillScale")
        .Field("adaptX", &UIRatioScale::adaptX)
        .Field("adaptY", &UIRatioScale::adaptY)
        .Field("adaptWidthToHeight", &UIRatioScale::adaptWidthToHeight)
        .Field("adaptHeightToWidth", &UIRatioScale::adaptHeightToWidth);

    // The event camera is nil for a canvas drawn over the screen.
    lua::Class<GuideHighlightMask>(state, "GuideHighlightMask")
        .Base<engine::Behaviour>()
        .Function<&GuideHighlightMask::DoUpdate>("DoUpdate")
        .Function<&GuideHighlightMask::RegisterCallFunc>("RegisterCallFunc")
        .Function<&GuideHighlightMask::MoveCallFunc>("MoveCallFunc")
        .Function<&GuideHighlightMask::SetArrow>("SetArrow")
        .Function("IsRaycastLocationValid",
                  [](GuideHighlightMask& self, const Vector2& sp, std::optional<Camera*> camera) {
                      // A camera the script leaves out and one passed as null both arrive as
                      // nullptr: value_or fills in the absent one, and a held null passes through
                      // unchanged.
                      return self.IsRaycastLocationValid(sp, camera.value_or(nullptr));
                  })
        .Field("arrow", &GuideHighlightMask::arrow)
        .Field("center", &GuideHighlightMask::center)
        .Field("size", &GuideHighlightMask::size);

    // Assigning Target writes the member without running SetTarget, so a script that relies on
    // what the method does must call it instead.
    lua::Class<CircleGuidanceController>(state, "CircleGuidanceController")
        .Base<engine::Behaviour>()
        .Function<&CircleGuidanceController::SetTarget>("SetTarget")
        .Field("Target", &CircleGuidanceController::Target);

    // As with CircleGuidanceController, the target can be reached two ways: SetTargetObject runs
    // code, while _targetGo is the bare member.
    lua::Class<GuidanceEventPenetrate>(state, "GuidanceEventPenetrate")
        .Base<engine::Behaviour>()
        .Function<&GuidanceEventPenetrate::SetTargetObject>("SetTargetObject")
        .Function(
            "IsRaycastLocationValid",
            [](GuidanceEventPenetrate& self, const Vector2& sp, std::optional<Camera*> camera) {
                // Same camera rule as for GuideHighlightMask: absent or null becomes nullptr, so
                // both raycast filters can be called from scripts in the same way.
                return self.IsRaycastLocationValid(sp, camera.value_or(nullptr));
            })
        .Field("_targetGo", &GuidanceEventPenetrate::_targetGo);

    RegisterRenderingEffectBindings(state);
    // The process-wide instance; the handle scripts get does not own it.
    lua::Class<ModelLuaUtils>(state, "ModelLuaUtils")
        .StaticFunction("GetInstance",
                        [] {
                            // The empty deleter is what keeps the instance alive. With the default
                            // one, Lua collecting a handle would delete the object that
                            // ModelRaycastHitUtil still sends taps to. Each call builds a separate
                            // shared_ptr with its own count, which works only because none of them
                            // deletes anything.
                            return std::shared_ptr<ModelLuaUtils>(ModelLuaUtils::GetInstance(),
                                                                  [](ModelLuaUtils*) {});
                        })
        .Function<&ModelLuaUtils::registerTouchCallback>("registerTouchCallback")
        .Function<&ModelLuaUtils::unRegisterTouchCallback>("unRegisterTouchCallback")
        .Function<&ModelLuaUtils::touchCallback>("touchCallback");

    // ModelRaycastHitUtil looks up Raycaster from Model in Start, and Update reads Raycaster
    // alone. Assigning Model later therefore does not change which model is hit; a script has to
    // assign Raycaster for that.
    lua::Class<ModelRaycastHitUtil>(state, "ModelRaycastHitUtil")
        .Base<engine::Behaviour>()
        .Field("Model", &ModelRaycastHitUtil::Model)
        .Field("Raycaster", &ModelRaycastHitUtil::Raycaster);

    // Corners come as a new array of four, lower-left first, clockwise.
    lua::Class<GetWorldCornersUtil>(state, "GetWorldCornersUtil")
        .Constructor<>()
        .StaticFunction("GetCorners", [](const engine::GameObject* go) {
            // The returned range is copied from begin to end into a vector, so the script's result
            // is independent of the local that goes away here.
            auto corners = GetWorldCornersUtil::GetCorners(go);
            return std::vector<engine::Vector3>(corners.begin(), corners.end());
        });

    // The three fields hold settings. Assigning targetValue starts nothing by itself, as PlayAnim
    // is a separate call.
    lua::Class<NumberRolling>(state, "NumberRolling")
        .Base<engine::Behaviour>()
        .Function<&NumberRolling::PlayAnim>("PlayAnim")
        .Field("addStr", &NumberRolling::addStr)
        .Field("duration", &NumberRolling::duration)
        .Field("targetValue", &NumberRolling::targetValue);

    // "targePersent" is the key scripts use and must keep this spelling. As with NumberRolling,
    // assigning a field neither starts nor stops anything; PlayAnim and StopAnim do their work
    // only when called.
    lua::Class<ImageFillRolling>(state, "ImageFillRolling")
        .Base<engine::Behaviour>()
        .Function<&ImageFillRolling::StopAnim>("StopAnim")
        .Function<&ImageFillRolling::PlayAnim>("PlayAnim")
        .Field("duration", &ImageFillRolling::duration)
        .Field("proNum", &ImageFillRolling::proNum)
        .Field("targePersent", &ImageFillRolling::targePersent);

    // Life is the only member scripts reach beyond those of the base.
    lua::Class<DestroyControl>(state, "DestroyControl")
        .Base<engine::Behaviour>()
        .Field("Life", &DestroyControl::Life);

    // ToStart and ToEnd are static and get no object, so creating several instances does not keep
    // their calls apart.
    lua::Class<TimePassMillSecond>(state, "TimePassMillSecond")
        .Constructor<>()
        .StaticFunction("ToStart", &TimePassMillSecond::ToStart)
        .StaticFunction("ToEnd", &TimePassMillSecond::ToEnd);
    // Adds the scrolling, tab and button classes to the same state before the remaining ones
    // follow.
    RegisterControls(state);
    lua::Class<FontStatus>(state, "FontStatus")
        .Base<engine::Behaviour>()
        .Function<&FontStatus::SetData>("SetData")
        .Function<&FontStatus::OnClickStop>("OnClickStop")
        .Function<&FontStatus::GetUpdateStatus>("GetUpdateStatus");
    // The text's own members come from Text. Scripts set the click function; the native
    // callback is for shell code.
    lua::Class<LinkImageText>(state, "LinkImageText")
        .Base<engine::Text>()
        .Function("SetClickFunc", [](LinkImageText& self,
                                     lua::Function func) { self.SetClickFunc(std::move(func)); })
        .Function<&LinkImageText::SetVerticesDirty>("SetVerticesDirty")
        .Function<&LinkImageText::SetImageText>("SetImageText")
        .StaticFunction("GetImageText", &LinkImageText::GetImageText)
        .Function<&LinkImageText::SetEmotionPath>("SetEmotionPath")
        .Function<&LinkImageText::OnPointerClick>("OnPointerClick")
        .Function<&LinkImageText::AutoSetHeight>("AutoSetHeight")
        .Property("TextHeight", [](LinkImageText& self) { return self.TextHeight(); })
        .Property("TextWidth", [](LinkImageText& self) { return self.TextWidth(); });

    // The m_ members are bound under their C++ names and can be written directly. Replacing
    // m_spriteList from a script does not call InitSpriteList.
    lua::Class<UIImageAnima>(state, "UIImageAnima")
        .Base<engine::Behaviour>()
        .Function<&UIImageAnima::InitSpriteList>("InitSpriteList")
        .Field("m_fps", &UIImageAnima::m_fps)
        .Field("m_loop", &UIImageAnima::m_loop)
        .Field("m_spriteList", &UIImageAnima::m_spriteList);
    // The registered name differs from the C++ class name and carries a "RecycleList." prefix, so
    // scripts must refer to the class by the full string.
    lua::Class<InitOnStart>(state, "RecycleList.InitOnStart")
        .Base<engine::Behaviour>()
        .Function<&InitOnStart::ResetSize>("ResetSize")
        .Function<&InitOnStart::ResetSizeNotRefill>("ResetSizeNotRefill")
        .Function<&InitOnStart::RequestFinishAndNotData>("RequestFinishAndNotData")
        .Function<&InitOnStart::ScrollToPS>("ScrollToPS")
        .Function<&InitOnStart::GetNormalizedPosition>("GetNormalizedPosition")
        .Function<&InitOnStart::SetEnableHorizontal>("SetEnableHorizontal")
        .Function<&InitOnStart::SetEnableVertical>("SetEnableVertical")
        .Function<&InitOnStart::SetVerticalNormalizedPosition>("SetVerticalNormalizedPosition")
        .Field("totalCount", &InitOnStart::totalCount);

    // The drag handlers are bound directly, not through ForwardPointer as on ScrollPageOne, so no
    // empty event is supplied when a script calls them without one.
    lua::Class<NestedScrollRect2>(state, "NestedScrollRect2")
        .Base<engine::Behaviour>()
        .Function<&NestedScrollRect2::GetCom>("GetCom")
        .Function<&NestedScrollRect2::OnBeginDrag>("OnBeginDrag")
        .Function<&NestedScrollRect2::OnDrag>("OnDrag")
        .Function<&NestedScrollRect2::OnEndDrag>("OnEndDrag")
        .Field("IsInitWhenAwake", &NestedScrollRect2::IsInitWhenAwake)
        .Field("anotherScrollRect", &NestedScrollRect2::anotherScrollRect)
        .Field("thisIsUpAndDown", &NestedScrollRect2::thisIsUpAndDown)
        .Field("thisScrollRect", &NestedScrollRect2::thisScrollRect);
    // The skeleton classes the skeleton helpers hand to scripts. Bones are shared data of the
    // skeleton; a bone kept past its skeleton reads its last pose.
    using engine::SkeletonBone;
    // Properties with only a getter are read-only: the name and the world values can be read,
    // while position, rotation and scale are fields a script can write.
    lua::Class<SkeletonBone>(state, "SkeletonBone")
        .Property<&SkeletonBone::Name>("name")
        .Field("x", &SkeletonBone::x)
        .Field("y", &SkeletonBone::y)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scaleX", &SkeletonBone::scaleX)
        .Field("scaleY", &SkeletonBone::scaleY)
        .Property<&SkeletonBone::WorldX>("worldX")
        .Property<&SkeletonBone::WorldY>("worldY")
        .Property<&SkeletonBone::WorldRotation>("worldRotation");

    using engine::SkeletonFigure;
    // Skeleton and animation state are reached only after IsValid, since an uninitialised figure
    // may have neither. The members react differently without a skeleton: flips read false and
    // ignore writes, FindBone gives null, and SetAnimation raises an error.
    lua::Class<SkeletonFigure>(state, "SkeletonFigure")
        .Base<engine::Graphic>()
        .Property<&SkeletonFigure::IsValid>("valid")
        .Property<&SkeletonFigure::TimeScale, &SkeletonFigure::SetTimeScale>("timeScale")
        .Property(
            "flipX",
            [](const SkeletonFigure& self) {
                // The && stops before GetSkeleton is dereferenced on an invalid figure, which then
                // reads as not flipped.
                return self.IsValid() && self.GetSkeleton()->FlipX();
            },
            [](SkeletonFigure& self, bool flip) {
                // A flip set on an invalid figure is dropped, not remembered: flipX = true before
                // the figure is valid still reads false, and has to be set again afterwards.
                if (self.IsValid()) {
                    self.GetSkeleton()->SetFlipX(flip);
                    // Must come after SetFlipX, so that the update already sees the new flip and
                    // the script need not call UpdatePose itself.
                    self.UpdatePose(0);
                }
            })
        .Property(
            "flipY",
            [](const SkeletonFigure& self) {
                return self.IsValid() && self.GetSkeleton()->FlipY();
            },
            [](SkeletonFigure& self, bool flip) {
                // Follows the same rules as flipX: ignored without a skeleton, otherwise set first
                // and then posed.
                if (self.IsValid()) {
                    self.GetSkeleton()->SetFlipY(flip);
                    self.UpdatePose(0);
                }
            })
        .Function<&SkeletonFigure::Initialize>("Initialize")
        .Function("FindBone",
                  [](const SkeletonFigure& self, std::string_view name) {
                      // Null without a skeleton, so a script has to test the result before using
                      // the bone.
                      return self.IsValid() ? self.GetSkeleton()->FindBone(name) : nullptr;
                  })
        .Function("SetAnimation",
                  [](SkeletonFigure& self, int track, std::string_view name, bool loop) {
                      // Raises instead of ignoring the call, so a script learns that its animation
                      // was not started. The check must stay ahead of GetAnimationState, whose
                      // result is dereferenced unchecked.
                      if (!self.IsValid()) {
                          throw engine::ArgumentError("the skeleton graphic has no skeleton");
                      }
                      // The result of the native call is not returned, so scripts get nothing back
                      // from SetAnimation.
                      self.GetAnimationState()->SetAnimation(track, name, loop);
                  })
        .Function<&SkeletonFigure::UpdatePose>("UpdatePose");

    // Assigning baseSkinName or skinSprite only stores the value; neither SetChangeSkin nor
    // ToChangeSkin runs because of it.
    lua::Class<SkeletonSkinChangeUtil>(state, "SkeletonSkinChangeUtil")
        .Base<engine::Behaviour>()
        .Function<&SkeletonSkinChangeUtil::SetChangeSkin>("SetChangeSkin")
        .Function<&SkeletonSkinChangeUtil::GetAttachmentImgName>("GetAttachmentImgName")
        .Function<&SkeletonSkinChangeUtil::ToChangeSkin>("ToChangeSkin")
        .Function<&SkeletonSkinChangeUtil::LoadAssetCallbck>("LoadAssetCallbck")
        .Field("baseSkinName", &SkeletonSkinChangeUtil::baseSkinName)
        .Field("skinSprite", &SkeletonSkinChangeUtil::skinSprite);

    // Awake and LateUpdate are bound like ordinary methods, so a script can run them at a moment
    // of its choosing. SkeletonGraphic, bone and boneName can be written without going through
    // SetSkeletonGraphic or SetBone. Here valid is a writable field, unlike the read-only property
    // of the same name on SkeletonFigure.
    lua::Class<BoneFollowerGraphic>(state, "BoneFollowerGraphic")
        .Base<engine::Behaviour>()
        .Function<&BoneFollowerGraphic::SetSkeletonGraphic>("SetSkeletonGraphic")
        .Function<&BoneFollowerGraphic::SetBone>("SetBone")
        .Function<&BoneFollowerGraphic::Initialize>("Initialize")
        .Function<&BoneFollowerGraphic::Awake>("Awake")
        .Function<&BoneFollowerGraphic::LateUpdate>("LateUpdate")
        .Field("SkeletonGraphic", &BoneFollowerGraphic::SkeletonGraphic)
        .Field("bone", &BoneFollowerGraphic::bone)
        .Field("boneName", &BoneFollowerGraphic::boneName)
        .Field("followBoneRotation", &BoneFollowerGraphic::followBoneRotation)
        .Field("followLocalScale", &BoneFollowerGraphic::followLocalScale)
        .Field("followSkeletonFlip", &BoneFollowerGraphic::followSkeletonFlip)
        .Field("followZPosition", &BoneFollowerGraphic::followZPosition)
        .Field("initializeOnAwake", &BoneFollowerGraphic::initializeOnAwake)
        .Field("valid", &BoneFollowerGraphic::valid);
}

}  // namespace Tessel
