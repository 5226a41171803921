#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/recycle/cell_pool.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"

namespace engine {

enum class ListAxis { Horizontal, Vertical };

// Empty space around the cells inside the content, in content pixels.
struct ListPadding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    friend bool operator==(const ListPadding&, const ListPadding&) = default;
};

// A scroll view over a long list of items that keeps alive only the cells whose rectangles
// overlap the viewport and reuses them as the content moves. Every cell is a copy of one
// template taken from the shared pools (CellPools) under the list's template name; all cells
// have the template's size. The content is sized for every item, so scrolling, the elastic ends,
// inertia, clamping, the normalized position and the scroll bars are the scroll view's own.
//
// A cell that takes row i receives the message "ScrollCellIndex" with i; a cell going back to
// the pool first receives "ScrollCellReturn". A list shows cells from its first RefillCells on.
//
// Vertical lists also load more rows when pulled far past an end and let go (the
// addTopRequestLoading ... fields below); docs/recycling-list.md gives the geometry, the
// thresholds and the order of events.
class RecyclingList : public ScrollView {
  public:
    // Pull-to-load. The strips are rectangles the game lays out (hidden at their origin
    // positions); the list moves them with the content and holds the content at the rest point
    // while the scripts fetch more rows.
    bool addTopRequestLoading = false;
    bool addBottomRequestLoading = false;
    std::string requestUpdateLuaCallback;
    Ref<RectTransform> rectTopNetLoading;
    Ref<RectTransform> rectDottomNetLoading;
    Vector2 topNetLoadingOriginPS;
    Vector2 bottomNetLoadingOriginPS;
    bool showTopLoading = false;
    bool showBottomLoading = false;

    // A drag released with the content's y below -kRequestRest arms a top request; the content
    // then rests there (or kRequestRest past the bottom limit) while the request runs.
    static constexpr float kRequestRest = 50;
    // A drag released with an out-of-bounds offset y below -kBottomArmOffset arms a bottom
    // request.
    static constexpr float kBottomArmOffset = 80;
    // The top strip never goes above this anchored y.
    static constexpr float kTopStripCeiling = 50;

    // Called with (requestUpdateLuaCallback, 0 for the top end or 1 for the bottom end) by
    // vertical lists when they request rows. Process-wide; the shell routes it to its scripts.
    using RequestHook = std::function<void(const std::string& name, int end)>;
    static void SetRequestHook(RequestHook hook);

    ListAxis Axis() const { return m_axis; }

    const std::string& CellTemplateName() const { return m_templateName; }
    void SetCellTemplateName(std::string name);
    // The settings a pool is made with when this list is the first to ask for it. Throws
    // ArgumentError for a negative initial size.
    CellPoolSettings PoolSettings() const { return m_poolSettings; }
    void SetPoolSettings(CellPoolSettings settings);

    int TotalCount() const { return m_totalCount; }
    // Sizes the content for `count` items (a negative count counts as none) and, once the list
    // is filled, brings the cells in view in line: cells past the new end go back, rows that
    // came into view get cells. Cells that stay keep their rows without a new message.
    void SetTotalCount(int count);
    float Spacing() const { return m_spacing; }
    void SetSpacing(float spacing);
    ListPadding Padding() const { return m_padding; }
    void SetPadding(ListPadding padding);

    // Puts item `offset` at the start of the view (as far as the content's range allows), stops
    // any movement and gives every cell in view its row anew ("ScrollCellIndex" to each).
    void RefillCells(int offset = 0);
    bool Filled() const { return m_filled; }

    // The size every cell has: the template's rectangle (zero while no pool is available).
    Vector2 CellSize() const { return m_cellSize; }
    // The rows that have cells, from FirstCellIndex, CellCount of them.
    int FirstCellIndex() const { return m_first; }
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    // The cell showing row `index`, or null.
    GameObject* CellAt(int index) const;

    // The largest content y of the range along a vertical list: content height - viewport
    // height, or 0 for a content shorter than the viewport.
    float BottomLimit() const;

    // Empty here; vertical lists call the request hook.
    virtual void TopRequestUpdate() {}
    virtual void BottomRequestUpdate() {}
    // Put the strip at its origin, when that end's pull-to-load is on.
    void ToOriginPSForTopLoading();
    void ToOrigingPSForButtomLoading();
    // Takes back the rest offsets of the shown requests (50 up for each) and stops coasting.
    void ResetListPs();
    void HideLoading();

    void OnEndDrag(PointerEvent& event) override;

  protected:
    explicit RecyclingList(ListAxis axis);

    void LateUpdate() override;
    void OnDestroy() override;
    void SetContentPosition(Vector2 anchoredPosition) override;
    void ApplyDragPosition(Vector2 anchoredPosition) override;
    bool MovesThisStep(Vector2 current, bool wouldMove) const override;
    void ApplyStepPosition(Vector2 anchoredPosition) override;

    static const RequestHook& Hook();

  private:
    struct LiveCell {
        Ref<GameObject> object;
        std::uint64_t poolSerial = 0;
    };

    int AxisIndex() const { return m_axis == ListAxis::Vertical ? 1 : 0; }
    CellPool* Pool();
    // Takes the pool's cell size; a change places every cell anew at the next update.
    void AdoptCellSize(const CellPool* pool);
    // Pins the content to the viewport's start along the axis and sizes it for the items.
    void LayOutContent();
    // After a change of spacing or padding: the content's size and every cell's place.
    void PlaceAgain();
    void PlaceCell(GameObject& cell, int index) const;
    void UpdateCells(bool reindexAll);
    // One pass; false when the list went away while a cell was told about its row.
    bool UpdateOnce(bool reindexAll);
    void Release(const LiveCell& cell);
    void MoveStrip(Ref<RectTransform>& strip, float dy, bool ceiling, float limit);
    static void PlaceStrip(Ref<RectTransform>& strip, Vector2 position);

    ListAxis m_axis;
    std::string m_templateName;
    CellPoolSettings m_poolSettings;
    int m_totalCount = 0;
    float m_spacing = 0;
    ListPadding m_padding;
    Vector2 m_cellSize;
    bool m_placeAll = false;

    bool m_filled = false;
    std::deque<LiveCell> m_cells;
    int m_first = 0;
    // Re-entrant updates (a cell's message handler resizing the list) run after the current one.
    bool m_updating = false;
    bool m_updateAgain = false;
    bool m_reindexAgain = false;
    // What the cells were last laid out for, so a move by other code is noticed.
    Vector2 m_seenPosition;
    Vector2 m_seenViewSize;
};

class VerticalRecyclingList : public RecyclingList {
  public:
    VerticalRecyclingList();
    // Ask the scripts (through the request hook) for rows at the top (0) or the bottom (1).
    void TopRequestUpdate() override;
    void BottomRequestUpdate() override;
};

class HorizontalRecyclingList : public RecyclingList {
  public:
    HorizontalRecyclingList();
};

}  // namespace engine
