/*
 * Keeps the list of enabled layout controllers and brings the rectangles of their trees up to
 * date. Marking just sets flags on an object's controllers and its parent's layouts; the work
 * waits for RebuildDirtyLayouts, whose pass searches the list for dirty controllers, climbs from
 * them to their roots and lays out those trees. Laying out may set flags again, so the pass
 * repeats until no root is dirty or the rounds run out.
 */
#include "engine/ui/layout_rebuild.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/children_layout.h"
#include "engine/ui/size_fitter.h"

namespace engine {
namespace {

// A tree that keeps moving another tree's rectangles, and that tree its own, would never settle:
// after this many rounds the rest waits for the next frame.
constexpr int kMaxRounds = 8;

std::vector<Ref<LayoutController>>& EnabledControllers() {
    static std::vector<Ref<LayoutController>> controllers;
    return controllers;
}

template <class T>
T* ActiveComponent(const GameObject& object) {
    for (T* component : object.GetComponents<T>()) {
        if (component->IsActiveAndEnabled()) {
            return component;
        }
    }
    return nullptr;
}

int Depth(const GameObject& object) {
    int depth = 0;
    for (const Transform* t = object.GetTransform().Parent(); t; t = t->Parent()) {
        ++depth;
    }
    return depth;
}

}  // namespace

// One frame's layout step; a friend of the controllers it drives.
class LayoutPass {
  public:
    static void Run() {
        for (int round = 0; round < kMaxRounds; ++round) {
            std::vector<GameObject*> roots = DirtyRoots();
            if (roots.empty()) {
                return;
            }
            for (GameObject* root : roots) {
                // Caught per root, so a tree that throws does not keep the others from being laid
                // out.
                try {
                    LayOut(*root);
                } catch (const std::exception& error) {
                    Debug::LogException("layout of '" + root->Name() + "': " + error.what());
                }
            }
        }
        static bool warned = false;
        // The roots are collected once more because the last round may have settled everything.
        // The static flag limits the warning to one per run of the program.
        if (!warned && !DirtyRoots().empty()) {
            warned = true;
            Debug::LogWarning("layouts did not settle in " + std::to_string(kMaxRounds) +
                              " rounds: two layouts keep resizing each other's rectangles");
        }
    }

  private:
    struct Node {
        ChildrenLayout* layout;
        LayoutController* fitter;
    };

    // The roots of the dirty controllers, parents first, each once.
    static std::vector<GameObject*> DirtyRoots() {
        std::vector<GameObject*> roots;
        const std::vector<Ref<LayoutController>> controllers(EnabledControllers());
        for (const Ref<LayoutController>& ref : controllers) {
            LayoutController* controller = ref.Get();
            if (controller && controller->IsActiveAndEnabled() &&
                (controller->m_layoutDirty || controller->InputsChanged())) {
                roots.push_back(&RootOf(controller->GetGameObject()));
            }
        }
        // Parents come first, so marks a tree sets on a listed tree below it are dealt with when
        // that one's turn comes in the same round. Sorting also brings repeats of one root
        // together, as std::unique removes only neighbours.
        std::sort(roots.begin(), roots.end(), [](const GameObject* a, const GameObject* b) {
            int da = Depth(*a), db = Depth(*b);
            return da != db ? da < db : a->InstanceId() < b->InstanceId();
        });
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
        return roots;
    }

    // Climbs while the parent would place the current object. A grid in a plain panel stops at
    // once, since the panel carries no children layout, and is its own root.
    static GameObject& RootOf(GameObject& object) {
        GameObject* current = &object;
        while (const Transform* parent = current->GetTransform().Parent()) {
            GameObject& above = parent->GetGameObject();
            if (!dynamic_cast<RectTransform*>(&current->GetTransform()) ||
                !ActiveComponent<ChildrenLayout>(above) || ChildrenLayout::Ignores(*current)) {
                break;
            }
            current = &above;
        }
        return *current;
    }

    // The root first, then what each children layout places, depth first.
    static void Collect(const GameObject& object, std::vector<Node>& nodes) {
        // Parents land in the list before their children, so LayOut reads it backwards for sizes
        // and forwards for rectangles. An object with neither component still gets a node, with
        // two nulls.
        auto* layout = ActiveComponent<ChildrenLayout>(object);
        nodes.push_back({layout, ActiveComponent<SizeFitter>(object)});
        if (layout) {
            for (const RectTransform* child : layout->PlacedChildren()) {
                Collect(child->GetGameObject(), nodes);
            }
        }
    }

    static void LayOut(GameObject& root) {
        std::vector<Node> nodes;
        if (dynamic_cast<RectTransform*>(&root.GetTransform())) {
            Collect(root, nodes);
        }
        // The horizontal axis is finished first because heights can depend on widths, as with
        // wrapped text.
        for (RectAxis axis : {RectAxis::Horizontal, RectAxis::Vertical}) {
            for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
                if (node->layout) {
                    node->layout->ComputeSizes(axis);
                }
            }
            // Fitters go before the layouts, so a layout divides the size its own object's fitter
            // has just set.
            for (const Node& node : nodes) {
                if (node.fitter) {
                    node.fitter->ApplyAlong(axis);
                }
            }
            for (const Node& node : nodes) {
                if (node.layout) {
                    node.layout->ApplyAlong(axis);
                }
            }
        }
        // Flags are cleared last: rectangles changed above can mark these controllers again, and a
        // flag left from that would lay the same tree out once more in the next round.
        for (const Node& node : nodes) {
            if (node.layout) {
                node.layout->RecordPlaced();
                node.layout->m_layoutDirty = false;
            }
            if (node.fitter) {
                node.fitter->m_layoutDirty = false;
            }
        }
        // Controllers on a root that is no rectangle have nothing to lay out.
        for (LayoutController* controller : root.GetComponents<LayoutController>()) {
            controller->m_layoutDirty = false;
        }
    }
};

void LayoutController::OnEnable() {
    // Removing itself first keeps the controller in the list just once; dead references go in the
    // same sweep.
    auto& controllers = EnabledControllers();
    std::erase_if(controllers,
                  [this](const Ref<LayoutController>& ref) { return !ref || ref.Get() == this; });
    controllers.emplace_back(this);
    MarkLayoutForRebuild(GetGameObject());
}

void LayoutController::OnDisable() {
    std::erase_if(EnabledControllers(),
                  [this](const Ref<LayoutController>& ref) { return !ref || ref.Get() == this; });
    MarkLayoutForRebuild(GetGameObject());
}

RectTransform* LayoutController::OwnRect() const {
    return dynamic_cast<RectTransform*>(&GetTransform());
}

// Goes one level up and no further; RootOf finds the rest of the way when the pass runs. Disabled
// controllers are marked too, but DirtyRoots skips them.
void MarkLayoutForRebuild(const GameObject& object) {
    for (LayoutController* controller : object.GetComponents<LayoutController>()) {
        controller->MarkLayoutDirty();
    }
    if (const Transform* parent = object.GetTransform().Parent()) {
        for (ChildrenLayout* layout : parent->GetGameObject().GetComponents<ChildrenLayout>()) {
            layout->MarkLayoutDirty();
        }
    }
}

void RebuildDirtyLayouts() {
    LayoutPass::Run();
}

}  // namespace engine
