/*
 * Hands out and takes back reusable copies of a template, so that lists need not make and destroy
 * an object per row. The registry maps names to pools and asks a loader for a pool it lacks. A
 * pool instantiates its cells below an inactive holder; Take pops the cell added last and moves it
 * under the caller's parent, and Give brings it back. Holder and waiting cells can vanish with
 * their scene, so both are held as Ref and checked before use.
 */
#include "engine/recycle/cell_pool.h"

#include <algorithm>
#include <utility>

#include "engine/assets/packaged_assets.h"
#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/ui/rect_transform.h"

namespace engine {
namespace {

// The first number is 1. The counter has no lock, so pools must be made on one thread.
std::uint64_t NextPoolSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

}  // namespace

CellPool::CellPool(std::string name, std::shared_ptr<ObjectTemplate> cellTemplate,
                   CellPoolSettings settings)
    : m_name(std::move(name)),
      m_serial(NextPoolSerial()),
      m_template(std::move(cellTemplate)),
      m_settings(settings) {
    if (m_settings.initialSize > 0) {
        Grow(static_cast<std::size_t>(m_settings.initialSize));
    }
    // The size is read from a made cell, so it is the rectangle the template really gives.
    if (m_waiting.empty()) {
        // An initial size of 0 still makes one cell, because the size below is read from it.
        Grow(1);
    }
    if (GameObject* sample = m_waiting.back().Get()) {
        if (auto* rect = dynamic_cast<RectTransform*>(&sample->GetTransform())) {
            m_cellSize = rect->SizeDelta();
        }
    }
}

CellPool::~CellPool() {
    // The waiting cells are children of the holder and go with it; cells that are out belong to
    // other parents and stay.
    if (GameObject* holder = m_holder.Get()) {
        Object::DestroyImmediate(holder);
    }
}

Transform& CellPool::Holder() {
    if (GameObject* holder = m_holder.Get()) {
        return holder->GetTransform();
    }
    GameObject* holder = GameObject::Create("CellPool " + m_name);
    holder->SetActive(false);
    m_holder = holder;
    // A new holder means the old one went with its scene, and the cells waiting in it with it.
    m_waiting.clear();
    return holder->GetTransform();
}

void CellPool::Grow(std::size_t count) {
    // The holder comes first: making a new one empties m_waiting, which would lose cells added
    // before it.
    Transform& holder = Holder();
    for (std::size_t i = 0; i < count; ++i) {
        GameObject* cell = Instantiate(*m_template, &holder);
        cell->SetName(m_template->RootName());
        m_waiting.emplace_back(cell);
        ++m_created;
    }
}

void CellPool::DropDestroyed() {
    std::erase_if(m_waiting, [](const Ref<GameObject>& cell) { return !cell; });
}

std::size_t CellPool::WaitingCount() {
    DropDestroyed();
    return m_waiting.size();
}

GameObject& CellPool::Take(Transform& parent) {
    DropDestroyed();
    if (m_waiting.empty() || !m_holder) {
        std::size_t more = 1;
        if (m_settings.growth == CellPoolGrowth::Double) {
            // Starting from 4 made cells, the first dry Take makes 4 more (8 in all) and the next
            // one 8.
            more = std::max<std::size_t>(1, m_created);
        }
        Grow(more);
    }
    GameObject& cell = *m_waiting.back().Get();
    m_waiting.pop_back();
    cell.GetTransform().SetParent(&parent, false);
    cell.SetActive(true);
    return cell;
}

void CellPool::Give(GameObject& cell) {
    if (cell.IsDestroyed()) {
        return;
    }
    cell.SetActive(false);
    // Holder() runs before the cell is added to m_waiting, since a newly made holder clears that
    // list.
    cell.GetTransform().SetParent(&Holder(), false);
    m_waiting.emplace_back(&cell);
}

CellPools& CellPools::Global() {
    static CellPools pools;
    return pools;
}

void CellPools::SetTemplateLoader(TemplateLoader loader) {
    m_loader = std::move(loader);
}

CellPool& CellPools::CreatePool(const std::string& name,
                                std::shared_ptr<ObjectTemplate> cellTemplate,
                                CellPoolSettings settings) {
    if (name.empty()) {
        throw ArgumentError("a cell pool needs a name");
    }
    if (!cellTemplate || cellTemplate->IsDestroyed()) {
        throw ArgumentError("the cell pool '" + name + "' needs a template");
    }
    if (settings.initialSize < 0) {
        throw ArgumentError("the cell pool '" + name + "' cannot start with a negative size");
    }
    // The new pool is complete before the old one is replaced, so a template that fails to
    // instantiate leaves the existing pool in place.
    auto pool = std::make_unique<CellPool>(name, std::move(cellTemplate), settings);
    CellPool& made = *pool;
    m_pools.insert_or_assign(name, std::move(pool));
    m_asked.erase(name);
    return made;
}

CellPool* CellPools::Find(std::string_view name) const {
    auto found = m_pools.find(name);
    return found == m_pools.end() ? nullptr : found->second.get();
}

CellPool* CellPools::Request(const std::string& name, CellPoolSettings settings) {
    if (CellPool* pool = Find(name)) {
        return pool;
    }
    if (name.empty() || m_asked.contains(name)) {
        return nullptr;
    }
    // Noted before the loader runs, so a nested Request for the same name returns null instead of
    // loading again.
    m_asked.insert(name);
    if (m_loader) {
        // A copy: the loader may replace itself.
        TemplateLoader loader = m_loader;
        loader(*this, name, settings);
    } else if (auto cellTemplate = PackagedAssets::LoadTemplate(name)) {
        CreatePool(name, std::move(cellTemplate), settings);
    }
    // Looked up afresh, because a loader may have made the pool at once or may do so later.
    return Find(name);
}

void CellPools::Forget(std::string_view name) {
    // Found first and erased by iterator, since erasing a set element directly by string_view
    // needs C++23.
    if (auto found = m_asked.find(name); found != m_asked.end()) {
        m_asked.erase(found);
    }
}

void CellPools::Clear() {
    m_pools.clear();
    m_asked.clear();
}

}  // namespace engine
