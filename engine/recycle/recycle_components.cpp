/*
 * Makes the two recycling lists readable from and writable to JSON settings by wrapping the
 * functions registered for the scroll view. One template builds both registrations, so the lists
 * share the same keys. Reading lets the scroll view's function run first and then applies the
 * list's own keys through its setters, with the current values as fallbacks. Writing starts from
 * the object the scroll view's function returns and adds the list's keys to it. The scroll view
 * therefore has to be registered before the lists.
 */
#include "engine/recycle/recycle_components.h"

#include <cmath>
#include <string>

#include "engine/assets/component_registry.h"
#include "engine/assets/json_values.h"
#include "engine/core/errors.h"
#include "engine/recycle/recycling_list.h"

namespace engine {
namespace {

// The fallback is turned into its spelling first, so a default and a given value pass the same
// comparisons. Matching is exact: "Double" is a format error.
CellPoolGrowth ReadGrowth(const Json& settings, CellPoolGrowth fallback) {
    std::string name = ReadString(settings, "poolGrowth",
                                  fallback == CellPoolGrowth::Double ? "double" : "oneAtATime");
    if (name == "oneAtATime") {
        return CellPoolGrowth::OneAtATime;
    }
    if (name == "double") {
        return CellPoolGrowth::Double;
    }
    throw FormatError("'poolGrowth' must be \"oneAtATime\" or \"double\", not \"" + name + "\"");
}

// Rejects infinity and NaN here, so the error names the key in the settings instead of coming from
// the list's setter.
float ReadFinite(const Json& settings, std::string_view key, float fallback) {
    float value = ReadFloat(settings, key, fallback);
    if (!std::isfinite(value)) {
        throw FormatError("'" + std::string(key) + "' must be a finite number");
    }
    return value;
}

// The lambdas keep copies of the scroll view's functions and of the name, so they do not depend on
// the arguments after this returns.
template <class List>
void RegisterList(ComponentRegistry& registry, const char* name, const ComponentType& scrollView) {
    registry.Register<List>(
        name,
        [read = scrollView.read, what = std::string(name) + " settings"](
            List& list, const Json& settings, const SettingsReader& refs) {
            RequireObject(settings, what);
            read(list, settings, refs);
            // Starts from the list's current settings, so giving one of the two keys leaves the
            // other as it was. A negative size is refused by SetPoolSettings.
            CellPoolSettings pool = list.PoolSettings();
            pool.initialSize = ReadInt(settings, "poolInitialSize", pool.initialSize);
            pool.growth = ReadGrowth(settings, pool.growth);
            // Set before the template name: on a filled list a new name updates the cells at once,
            // which may request the pool with these settings.
            list.SetPoolSettings(pool);
            list.SetCellTemplateName(ReadString(settings, "cellTemplate", list.CellTemplateName()));
            list.SetSpacing(ReadFinite(settings, "spacing", list.Spacing()));
            if (auto padding = settings.find("padding"); padding != settings.end()) {
                // [5, 8, 20, 10] means left 5, right 8, top 20 and bottom 10; the writer below
                // uses the same order.
                Vector4 sides = ReadVector4(*padding, "padding");
                list.SetPadding({sides.x, sides.y, sides.z, sides.w});
            }
            list.SetTotalCount(ReadInt(settings, "totalCount", list.TotalCount()));
            list.addTopRequestLoading =
                ReadBool(settings, "addTopRequestLoading", list.addTopRequestLoading);
            list.addBottomRequestLoading =
                ReadBool(settings, "addBottomRequestLoading", list.addBottomRequestLoading);
            list.requestUpdateLuaCallback =
                ReadString(settings, "requestUpdateLuaCallback", list.requestUpdateLuaCallback);
            // An absent key leaves the strip reference as it is. The keys here and in the writer
            // must stay spelled alike, "rectDottomNetLoading" included, or saved settings no
            // longer load.
            if (auto strip = settings.find("rectTopNetLoading"); strip != settings.end()) {
                list.rectTopNetLoading = refs.ReadComponent<RectTransform>(*strip);
            }
            if (auto strip = settings.find("rectDottomNetLoading"); strip != settings.end()) {
                list.rectDottomNetLoading = refs.ReadComponent<RectTransform>(*strip);
            }
            if (auto origin = settings.find("topNetLoadingOriginPS"); origin != settings.end()) {
                list.topNetLoadingOriginPS = ReadVector2(*origin, "topNetLoadingOriginPS");
            }
            if (auto origin = settings.find("bottomNetLoadingOriginPS"); origin != settings.end()) {
                list.bottomNetLoadingOriginPS = ReadVector2(*origin, "bottomNetLoadingOriginPS");
            }
        },
        [write = scrollView.write](const List& list, SettingsWriter& refs) {
            Json settings = write(list, refs);
            settings["poolInitialSize"] = list.PoolSettings().initialSize;
            settings["poolGrowth"] =
                list.PoolSettings().growth == CellPoolGrowth::Double ? "double" : "oneAtATime";
            settings["cellTemplate"] = list.CellTemplateName();
            settings["spacing"] = list.Spacing();
            ListPadding padding = list.Padding();
            settings["padding"] =
                ToJson(Vector4{padding.left, padding.right, padding.top, padding.bottom});
            settings["totalCount"] = list.TotalCount();
            settings["addTopRequestLoading"] = list.addTopRequestLoading;
            settings["addBottomRequestLoading"] = list.addBottomRequestLoading;
            settings["requestUpdateLuaCallback"] = list.requestUpdateLuaCallback;
            // Get gives null for a strip that was not set or has been destroyed, so null can be
            // passed on here.
            settings["rectTopNetLoading"] = refs.WriteComponent(list.rectTopNetLoading.Get());
            settings["rectDottomNetLoading"] = refs.WriteComponent(list.rectDottomNetLoading.Get());
            settings["topNetLoadingOriginPS"] = ToJson(list.topNetLoadingOriginPS);
            settings["bottomNetLoadingOriginPS"] = ToJson(list.bottomNetLoadingOriginPS);
            return settings;
        });
}

}  // namespace

// Throws before registering either list when the scroll view's type is not in the registry yet.
void RegisterRecycleComponents(ComponentRegistry& registry) {
    const ComponentType* scrollView = registry.Find(typeid(ScrollView));
    if (!scrollView) {
        throw ArgumentError("the recycling lists are registered after the scroll view");
    }
    RegisterList<VerticalRecyclingList>(registry, "VerticalRecyclingList", *scrollView);
    RegisterList<HorizontalRecyclingList>(registry, "HorizontalRecyclingList", *scrollView);
}

}  // namespace engine
