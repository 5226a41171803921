#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/object_template.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

// How a pool that has run dry makes more cells.
enum class CellPoolGrowth {
    // One new cell per request.
    OneAtATime,
    // As many new cells as the pool has made so far (at least one), so a pool grows in few steps.
    Double,
};

struct CellPoolSettings {
    // Cells made when the pool is created.
    int initialSize = 1;
    CellPoolGrowth growth = CellPoolGrowth::OneAtATime;
};

// Reusable copies of one cell template. Cells waiting in the pool are inactive children of the
// pool's holder object, an inactive root object of the active scene made on first need (and made
// again if a scene change destroyed it). A cell that is destroyed while out of the pool is simply
// gone; one destroyed while waiting is skipped.
class CellPool {
  public:
    CellPool(std::string name, std::shared_ptr<ObjectTemplate> cellTemplate,
             CellPoolSettings settings);
    ~CellPool();
    CellPool(const CellPool&) = delete;
    CellPool& operator=(const CellPool&) = delete;

    const std::string& Name() const { return m_name; }
    const ObjectTemplate& Template() const { return *m_template; }
    const CellPoolSettings& Settings() const { return m_settings; }
    // Unique to this pool among all pools made in the process, so a list can tell a pool from a
    // later one of the same name.
    std::uint64_t Serial() const { return m_serial; }

    // A cell, active, below `parent` (local values as the template's). Grows the pool when it
    // has none waiting. Throws what Instantiate throws for a template that cannot be made.
    GameObject& Take(Transform& parent);
    // Puts a cell back: inactive, below the holder. A cell that is already destroyed is ignored.
    void Give(GameObject& cell);

    // The size of the template's root rectangle (zero when the root has no rectangle).
    Vector2 CellSize() const { return m_cellSize; }
    // Cells made since the pool was created, and cells waiting in it now.
    std::size_t CreatedCount() const { return m_created; }
    std::size_t WaitingCount();

  private:
    Transform& Holder();
    void Grow(std::size_t count);
    void DropDestroyed();

    std::string m_name;
    std::uint64_t m_serial;
    std::shared_ptr<ObjectTemplate> m_template;
    CellPoolSettings m_settings;
    Vector2 m_cellSize;
    Ref<GameObject> m_holder;
    std::vector<Ref<GameObject>> m_waiting;
    std::size_t m_created = 0;
};

// The one registry of cell pools, by template name, that every recycling list takes its cells
// from. A pool asked for under a name without one is handed to the template loader, which is
// expected to call CreatePool (at once or later). The default loader takes the packaged template
// of that name (engine::PackagedAssets); the shell installs one that goes through its asset
// bundles. Main thread only.
class CellPools {
  public:
    using TemplateLoader =
        std::function<void(CellPools& pools, const std::string& name, CellPoolSettings settings)>;

    static CellPools& Global();

    // Replaces the loader; an empty one goes back to the default.
    void SetTemplateLoader(TemplateLoader loader);

    // A new pool of that name made from `cellTemplate`, replacing an existing one (cells already
    // out of the old pool stay where they are). Throws ArgumentError for an empty name or
    // template, or a negative initial size.
    CellPool& CreatePool(const std::string& name, std::shared_ptr<ObjectTemplate> cellTemplate,
                         CellPoolSettings settings);
    // Null when there is none.
    CellPool* Find(std::string_view name) const;
    // The pool of that name; without one, asks the loader once for it (a second ask waits
    // until Forget or a pool of that name is made). Null while there is none.
    CellPool* Request(const std::string& name, CellPoolSettings settings);
    // Lets the next Request ask the loader again for a name whose load gave no pool.
    void Forget(std::string_view name);
    // Drops every pool and every memory of loads (their waiting cells are destroyed).
    void Clear();

  private:
    TemplateLoader m_loader;
    std::map<std::string, std::unique_ptr<CellPool>, std::less<>> m_pools;
    std::set<std::string, std::less<>> m_asked;
};

}  // namespace engine
