#pragma once

namespace engine {

class ComponentRegistry;

// "VerticalRecyclingList" and "HorizontalRecyclingList": a scroll view's settings (read and
// written as "ScrollView" does) plus "cellTemplate" (the pool's template name), "totalCount",
// "spacing", "padding" ([left, right, top, bottom]), "poolInitialSize", "poolGrowth"
// ("oneAtATime" or "double") and the pull-to-load fields under their own names
// (docs/recycling-list.md).
void RegisterRecycleComponents(ComponentRegistry& registry);

}  // namespace engine
