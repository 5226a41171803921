#pragma once

#include "engine/core/component.h"

namespace engine {

// A component that draws its object: sprites, meshes, particles and canvas renderers derive from
// it. The layer of a drawing object decides which cameras see it.
class Renderer : public Component {
  public:
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    int SortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }

  private:
    bool m_enabled = true;
    int m_sortingOrder = 0;
};

}  // namespace engine
