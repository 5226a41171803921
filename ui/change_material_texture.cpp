/*
 * Loads a texture into the object's material and drives the material value that shows it alive or
 * dying. ChangeTexture stores the property name and the kind of target, and the load's callback,
 * LoadAssetCallbck, reads them back, sets the texture and returns the look to alive. SetAlive and
 * PlayDead both write through EffectMaterial and share one tween, which each stops before doing
 * anything else.
 */
#include "ui/change_material_texture.h"

#include "engine/assets/material.h"
#include "engine/assets/shader.h"
#include "engine/assets/texture2d.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/render/effect_shaders.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"

namespace Tessel {
namespace {

constexpr float kAlive = 2;
constexpr float kDead = 0;
constexpr float kDyingSeconds = 1;

}  // namespace

void ChangeMaterialTexture::ChangeTexture(std::string_view texturePath,
                                          std::string_view textureName, bool canvasRender) {
    // Kept in members because the callback receives only the loaded object. Both are already
    // replaced when a check below throws.
    this->textureName = std::string(textureName);
    this->canvasRender = canvasRender;
    const bool hasTarget = canvasRender ? GetComponent<engine::Graphic>() != nullptr
                                        : GetComponent<engine::Renderer>() != nullptr;
    if (!hasTarget) {
        throw engine::MissingReferenceError("ChangeMaterialTexture on '" + Name() + "' has no " +
                                            (canvasRender ? "UI graphic" : "renderer") +
                                            " to set a texture on");
    }
    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        throw engine::MissingReferenceError("ChangeMaterialTexture: no ResourceManager to load '" +
                                            std::string(texturePath) + "'");
    }
    // The callback holds a Ref and tests it, so a component that is gone by then is skipped.
    engine::Ref<ChangeMaterialTexture> self(this);
    resources->LoadTextureAssetSync(texturePath,
                                    [self](const std::shared_ptr<engine::Object>& loaded) {
                                        if (self) {
                                            self->LoadAssetCallbck(loaded);
                                        }
                                    });
}

void ChangeMaterialTexture::LoadAssetCallbck(const std::shared_ptr<engine::Object>& go) {
    // A null or non-texture object gives null here, which is still set on the material, and
    // SetAlive still follows.
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(go);
    if (canvasRender) {
        // Going through EffectMaterial gives a graphic without a material its own first, so the
        // texture does not land on the shared default.
        engine::Material* material = EffectMaterial();
        if (!material) {
            throw engine::MissingReferenceError("ChangeMaterialTexture on '" + Name() +
                                                "' has no UI graphic");
        }
        material->SetTexture(textureName, std::move(texture));
    } else {
        auto* renderer = GetComponent<engine::Renderer>();
        if (!renderer) {
            throw engine::MissingReferenceError("ChangeMaterialTexture on '" + Name() +
                                                "' has no renderer");
        }
        renderer->OwnMaterial(0).SetTexture(textureName, std::move(texture));
    }
    // SetAlive looks only for a UI graphic, so on an object with just a renderer this writes no
    // value.
    SetAlive();
}

engine::Material* ChangeMaterialTexture::EffectMaterial() {
    auto* graphic = GetComponent<engine::Graphic>();
    if (!graphic) {
        return nullptr;
    }
    // Only a missing material is replaced. One that is already set is used as it is, and later
    // calls find the one created here.
    if (!graphic->GetMaterial()) {
        // The default UI material is shared by every graphic without one: dying must not grey
        // them all.
        graphic->SetMaterial(std::make_shared<engine::Material>(
            Name() + " (dead or alive)",
            std::make_shared<engine::Shader>(std::string(engine::kDeadAliveShaderName))));
    }
    return graphic->GetMaterial().get();
}

void ChangeMaterialTexture::SetAlive() {
    // Stopped first, or the tween's next step would overwrite the alive value.
    m_dying.Stop();
    if (engine::Material* material = EffectMaterial()) {
        material->SetFloat(engine::kDeadAlivePowerName, kAlive);
    }
}

void ChangeMaterialTexture::PlayDead() {
    // Ends an earlier run, so that two tweens never write the same value.
    m_dying.Stop();
    if (!EffectMaterial()) {
        return;
    }
    engine::Ref<ChangeMaterialTexture> self(this);
    // The start is fixed at 2 rather than read from the material: a second call while the value is
    // at 0.5 begins again from 2. The material is looked up at each step, so one exchanged during
    // the tween receives the remaining values.
    m_dying = engine::Tweens::Float(
        [] { return kAlive; },
        [self](float power) {
            if (engine::Material* material = self ? self->EffectMaterial() : nullptr) {
                material->SetFloat(engine::kDeadAlivePowerName, power);
            }
        },
        kDead, kDyingSeconds, self);
}

}  // namespace Tessel
