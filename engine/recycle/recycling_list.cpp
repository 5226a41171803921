/*
 * Shows a long list with cells for just the rows that overlap the viewport, and runs the
 * pull-to-load strips at its two ends. The content is sized for all rows, while m_cells holds a
 * contiguous run of them starting at row m_first. Moves, refills and setting changes lead to
 * UpdateCells, which returns cells that left the view, takes new ones from the pool and sends them
 * their index. Nothing is filled until RefillCells has been called once. For loading, a drag's end
 * raises a flag, the following movement steps settle the content at a rest point, and the request
 * hook is called there.
 */
#include "engine/recycle/recycling_list.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/errors.h"
#include "engine/core/game_object.h"

namespace engine {
namespace {

// Passes of a cell update that a cell's own message handlers may ask for, before the list gives
// up on settling within this call.
constexpr int kMaxUpdatePasses = 8;

// One hook serves all lists, so setting it replaces the previous one for every list.
RecyclingList::RequestHook& RequestHookSlot() {
    static RecyclingList::RequestHook hook;
    return hook;
}

// Returns a reference, so the layout code can change one component by axis (0 is x, otherwise y)
// and leave the other alone.
float& At(Vector2& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

float Along(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}

}  // namespace

void RecyclingList::SetRequestHook(RequestHook hook) {
    RequestHookSlot() = std::move(hook);
}

const RecyclingList::RequestHook& RecyclingList::Hook() {
    return RequestHookSlot();
}

RecyclingList::RecyclingList(ListAxis axis) : m_axis(axis) {}

VerticalRecyclingList::VerticalRecyclingList() : RecyclingList(ListAxis::Vertical) {
    SetHorizontal(false);
}

HorizontalRecyclingList::HorizontalRecyclingList() : RecyclingList(ListAxis::Horizontal) {
    SetVertical(false);
}

// The hook's second argument tells the ends apart: 0 for the top, 1 for the bottom. Without a hook
// the request does nothing.
void VerticalRecyclingList::TopRequestUpdate() {
    // A failing handler must not stop the movement step that asked.
    if (const RequestHook& hook = Hook()) {
        try {
            hook(requestUpdateLuaCallback, 0);
        } catch (const std::exception& error) {
            Debug::LogException(error);
        }
    }
}

void VerticalRecyclingList::BottomRequestUpdate() {
    if (const RequestHook& hook = Hook()) {
        try {
            hook(requestUpdateLuaCallback, 1);
        } catch (const std::exception& error) {
            Debug::LogException(error);
        }
    }
}

void RecyclingList::SetCellTemplateName(std::string name) {
    if (name == m_templateName) {
        return;
    }
    // Cells of the old template go back to their pool; the new one's come with the next update.
    std::deque<LiveCell> old;
    // The cells are released while m_templateName still holds the old name, because Release finds
    // their pool by it; with the new name they would be destroyed instead of returned.
    old.swap(m_cells);
    for (const LiveCell& cell : old) {
        Release(cell);
    }
    m_templateName = std::move(name);
    // With a zero size no rows are shown. LayOutContent takes the new size at once if the pool
    // exists, otherwise a later update does.
    m_cellSize = Vector2::Zero();
    LayOutContent();
    if (m_filled) {
        UpdateCells(true);
    }
}

void RecyclingList::SetPoolSettings(CellPoolSettings settings) {
    if (settings.initialSize < 0) {
        throw ArgumentError("a recycling list's pool cannot start with a negative size");
    }
    m_poolSettings = settings;
}

// Rows that stay in view are not told their index again; this fills or removes rows at the edge.
// Use RefillCells when the data of shown rows has changed.
void RecyclingList::SetTotalCount(int count) {
    m_totalCount = std::max(count, 0);
    LayOutContent();
    if (m_filled) {
        UpdateCells(false);
    }
}

void RecyclingList::SetSpacing(float spacing) {
    if (!std::isfinite(spacing)) {
        throw ArgumentError("a recycling list's spacing must be finite");
    }
    m_spacing = spacing;
    PlaceAgain();
}

void RecyclingList::SetPadding(ListPadding padding) {
    for (float side : {padding.left, padding.right, padding.top, padding.bottom}) {
        if (!std::isfinite(side)) {
            throw ArgumentError("a recycling list's padding must be finite");
        }
    }
    m_padding = padding;
    PlaceAgain();
}

// Shown cells are moved to their new places first; the update then adds or removes rows that the
// change brought into or out of view. Before the first refill just the content is laid out.
void RecyclingList::PlaceAgain() {
    LayOutContent();
    if (m_filled) {
        for (int i = 0; i < CellCount(); ++i) {
            if (GameObject* cell = m_cells[i].object.Get()) {
                PlaceCell(*cell, m_first + i);
            }
        }
        UpdateCells(false);
    }
}

// Cell i of m_cells shows row m_first + i, so with m_first 4 and three cells this answers for rows
// 4 to 6. The result can also be null inside that range, when something else destroyed the cell.
GameObject* RecyclingList::CellAt(int index) const {
    if (index < m_first || index >= m_first + CellCount()) {
        return nullptr;
    }
    return m_cells[static_cast<size_t>(index - m_first)].object.Get();
}

// May start a load and return null until the pool is made; LateUpdate keeps trying while the list
// has no cells.
CellPool* RecyclingList::Pool() {
    if (m_templateName.empty()) {
        return nullptr;
    }
    return CellPools::Global().Request(m_templateName, m_poolSettings);
}

// The furthest content position: a content height of 580 in a view of 400 gives 180, and content
// shorter than the view gives 0.
float RecyclingList::BottomLimit() const {
    RectTransform* content = Content();
    RectTransform* view = ViewRect();
    if (!content || !view) {
        return 0;
    }
    return std::max(0.0f, content->LocalRect().height - view->LocalRect().height);
}

// A changed cell size moves every row, so m_placeAll tells the next UpdateOnce to place the cells
// that stay as well.
void RecyclingList::AdoptCellSize(const CellPool* pool) {
    if (pool && !(pool->CellSize() == m_cellSize)) {
        m_cellSize = pool->CellSize();
        m_placeAll = true;
    }
}

void RecyclingList::LayOutContent() {
    // Find and not Request, so that laying out does not start a load.
    AdoptCellSize(CellPools::Global().Find(m_templateName));
    RectTransform* content = Content();
    if (!content) {
        return;
    }
    int axis = AxisIndex();
    // Vertical lists hang from the viewport's top, horizontal ones from its left edge, so that
    // content position 0 shows the first row and the range runs from 0 to BottomLimit (or its
    // negative, leftwards).
    float edge = m_axis == ListAxis::Vertical ? 1.0f : 0.0f;
    Vector2 anchorMin = content->AnchorMin();
    Vector2 anchorMax = content->AnchorMax();
    Vector2 pivot = content->Pivot();
    // The cross axis keeps the anchors and pivot it was given, and values that already fit are not
    // written again.
    if (At(anchorMin, axis) != edge || At(anchorMax, axis) != edge) {
        At(anchorMin, axis) = edge;
        At(anchorMax, axis) = edge;
        content->SetAnchors(anchorMin, anchorMax);
    }
    if (At(pivot, axis) != edge) {
        At(pivot, axis) = edge;
        content->SetPivot(pivot);
    }
    double length = Along(m_cellSize, axis);
    double lead = m_axis == ListAxis::Vertical ? m_padding.top : m_padding.left;
    double trail = m_axis == ListAxis::Vertical ? m_padding.bottom : m_padding.right;
    // Five rows of 100 with spacing 10 and padding 20 at both ends give 500 + 40 + 40 = 580. The
    // sum is kept in double and rounded to float once; negative spacing or padding cannot take it
    // below 0.
    double items = 0;
    if (m_totalCount > 0) {
        items = m_totalCount * length + (m_totalCount - 1) * static_cast<double>(m_spacing);
    }
    Vector2 size = content->SizeDelta();
    float wanted = static_cast<float>(std::max(0.0, lead + trail + items));
    if (At(size, axis) != wanted) {
        At(size, axis) = wanted;
        content->SetSizeDelta(size);
    }
}

void RecyclingList::PlaceCell(GameObject& cell, int index) const {
    auto* rect = dynamic_cast<RectTransform*>(&cell.GetTransform());
    if (!rect) {
        return;
    }
    // Anchored to the content's top-left corner, a cell's y runs negative downwards.
    if (rect->AnchorMin() != Vector2(0, 1) || rect->AnchorMax() != Vector2(0, 1)) {
        rect->SetAnchors({0, 1}, {0, 1});
    }
    Vector2 size = rect->SizeDelta();
    Vector2 pivot = rect->Pivot();
    // Row 3 of a vertical list with cells 200 by 100, spacing 10, top padding 20 and no left
    // padding starts at 20 + 3 * 110 = 350. With a centred pivot its anchored position is (100,
    // -400).
    double step = Along(m_cellSize, AxisIndex()) + static_cast<double>(m_spacing);
    double left = m_padding.left;
    double top = m_padding.top;
    if (m_axis == ListAxis::Vertical) {
        top += index * step;
    } else {
        left += index * step;
    }
    // The anchored position is the pivot's; the list places the cell's top-left corner.
    rect->SetAnchoredPosition({static_cast<float>(left + pivot.x * size.x),
                               static_cast<float>(-top - (1 - pivot.y) * size.y)});
}

// Starts the list, or starts it over, with row `offset` at the leading edge where the range allows
// it. Every shown cell is sent its index again, so this is also the way to show changed data.
void RecyclingList::RefillCells(int offset) {
    m_filled = true;
    // A template whose load gave nothing is tried again.
    CellPools::Global().Forget(m_templateName);
    // Requested before the layout, so a pool that loads at once already gives the cell size used
    // for the offset below.
    Pool();
    LayOutContent();
    StopMovement();
    if (RectTransform* content = Content()) {
        int axis = AxisIndex();
        double step = Along(m_cellSize, axis) + static_cast<double>(m_spacing);
        double lead = m_axis == ListAxis::Vertical ? m_padding.top : m_padding.left;
        int row = std::clamp(offset, 0, std::max(m_totalCount - 1, 0));
        // Row 0 starts at 0 and not at `lead`, which keeps the leading padding in view.
        double start = row > 0 ? lead + row * step : 0.0;
        float limit = 0;
        if (RectTransform* view = ViewRect()) {
            limit = std::max(0.0f, Along(content->LocalRect().Size(), axis) -
                                       Along(view->LocalRect().Size(), axis));
        }
        // With a lead of 20 and a step of 110, row 3 asks for 350; if the range ends at 180 the
        // list stops there and row 3 appears lower down.
        float along = std::min(static_cast<float>(start), limit);
        Vector2 position = content->AnchoredPosition();
        At(position, axis) = m_axis == ListAxis::Vertical ? along : -along;
        // The base version is called because this class's override would update the cells, which
        // the last line does anyway with a full reindex.
        ScrollView::SetContentPosition(position);
    }
    UpdateCells(true);
}

void RecyclingList::SetContentPosition(Vector2 anchoredPosition) {
    ScrollView::SetContentPosition(anchoredPosition);
    if (m_filled) {
        UpdateCells(false);
    }
}

// Cell handlers may call back into the list while it updates. Such a call just leaves a note, and
// the outer call runs another pass, so m_cells is not changed by a nested update.
void RecyclingList::UpdateCells(bool reindexAll) {
    if (m_updating) {
        m_updateAgain = true;
        m_reindexAgain = m_reindexAgain || reindexAll;
        return;
    }
    m_updating = true;
    bool reindex = reindexAll;
    for (int pass = 0;; ++pass) {
        m_updateAgain = false;
        m_reindexAgain = false;
        // False means a handler destroyed the list, so no member may be touched, not even
        // m_updating.
        if (!UpdateOnce(reindex)) {
            return;
        }
        if (!m_updateAgain) {
            break;
        }
        if (pass + 1 == kMaxUpdatePasses) {
            Debug::LogWarning("The recycling list '" + Name() +
                              "' kept changing while its cells were filled");
            break;
        }
        // A nested call that asked for a full reindex gets it in the next pass; otherwise that
        // pass tells just the new rows.
        reindex = m_reindexAgain;
    }
    m_updating = false;
}

// One pass: find the rows in view, send back the cells outside them, take cells for the missing
// rows, then tell the cells their index. Returns false when a message handler destroyed the list.
bool RecyclingList::UpdateOnce(bool reindexAll) {
    RectTransform* content = Content();
    RectTransform* view = ViewRect();
    if (!content || !view || !content->Parent()) {
        return true;
    }
    CellPool* pool = Pool();
    int axis = AxisIndex();
    // The pool may have arrived or been replaced since the last layout. Adopting its size has to
    // come before the view is measured against the content, as it resizes the content.
    if (pool && !(pool->CellSize() == m_cellSize)) {
        LayOutContent();
    }
    bool placeAll = m_placeAll;
    m_placeAll = false;

    // The rows whose rectangles overlap the viewport (touching edges do not count).
    int first = 0;
    // An empty range by default: without a pool, a cell size or any rows, all cells leave.
    int last = -1;
    double length = Along(m_cellSize, axis);
    double step = length + static_cast<double>(m_spacing);
    if (pool && length > 0 && step > 0 && m_totalCount > 0) {
        Rect viewLocal = view->LocalRect();
        // The view's corners are brought into the content's space, so scale and offset between the
        // two are accounted for. The minimum and maximum below keep the order right if the axis is
        // flipped.
        Matrix4x4 toContent = content->WorldToLocalMatrix() * view->LocalToWorldMatrix();
        Vector3 a = toContent.MultiplyPoint(Vector3(viewLocal.x, viewLocal.y, 0));
        Vector3 b = toContent.MultiplyPoint(Vector3(viewLocal.XMax(), viewLocal.YMax(), 0));
        Rect own = content->LocalRect();
        double from;
        double to;
        double lead;
        if (m_axis == ListAxis::Vertical) {
            from = own.YMax() - std::max(a.y, b.y);
            to = own.YMax() - std::min(a.y, b.y);
            lead = m_padding.top;
        } else {
            from = std::min(a.x, b.x) - own.x;
            to = std::max(a.x, b.x) - own.x;
            lead = m_padding.left;
        }
        double lastRow = m_totalCount - 1;
        // With a length of 100, a step of 110, no lead and a view from 100 to 320, low is floor(0
        // / 110) + 1 = 1 and high is ceil(2.9) - 1 = 2. Row 0 ends at 100 and just touches the
        // view, so it is left out.
        double low = std::floor((from - lead - length) / step) + 1;
        double high = std::ceil((to - lead) / step) - 1;
        // Checked and clamped as doubles, because converting an infinite or too large value to int
        // is undefined.
        if (std::isfinite(low) && std::isfinite(high) && low <= lastRow && high >= 0) {
            first = static_cast<int>(std::max(low, 0.0));
            last = static_cast<int>(std::min(high, lastRow));
        }
    }

    std::vector<LiveCell> leaving;
    // If the old and new ranges share a row, the cells are trimmed from both ends and the shared
    // ones stay. After a jump, say from rows 0-5 to rows 40-45, all of them leave.
    bool overlaps =
        first <= last && !m_cells.empty() && m_first <= last && m_first + CellCount() - 1 >= first;
    if (!overlaps) {
        leaving.assign(m_cells.begin(), m_cells.end());
        m_cells.clear();
        m_first = first;
    } else {
        while (m_first < first) {
            leaving.push_back(m_cells.front());
            m_cells.pop_front();
            ++m_first;
        }
        while (m_first + CellCount() - 1 > last) {
            leaving.push_back(m_cells.back());
            m_cells.pop_back();
        }
    }

    // Cells going back are told first and returned before new ones are taken, so the pool
    // reuses them. Handlers that move or resize the list run as the next pass.
    Ref<RecyclingList> self(this);
    // The handler may destroy the cell or the list itself. Release looks the cell up again, and
    // false tells the caller to stop at once.
    auto sendBack = [&](const LiveCell& cell) {
        if (GameObject* object = cell.object.Get()) {
            object->SendMessage("ScrollCellReturn", {}, SendMessageOptions::DontRequireReceiver);
            if (!self) {
                return false;
            }
        }
        Release(cell);
        return true;
    };
    for (const LiveCell& cell : leaving) {
        if (!sendBack(cell)) {
            return false;
        }
    }

    std::vector<int> fresh;
    // When the pool throws, the error is logged and the slot gets no cell; a later update tries
    // that row again.
    auto take = [&](LiveCell& slot, int index) {
        try {
            GameObject& cell = pool->Take(*content);
            slot.object = &cell;
            slot.poolSerial = pool->Serial();
            PlaceCell(cell, index);
            fresh.push_back(index);
            return true;
        } catch (const std::exception& error) {
            Debug::LogError("The recycling list '" + Name() + "' could not make a cell of '" +
                            m_templateName + "': " + error.what());
            return false;
        }
    };
    if (pool && first <= last) {
        // Cells destroyed by others, or from a pool since replaced, are replaced.
        for (int i = 0; i < CellCount(); ++i) {
            LiveCell& slot = m_cells[static_cast<size_t>(i)];
            if (!slot.object || slot.poolSerial != pool->Serial()) {
                LiveCell old = slot;
                slot = LiveCell{};
                if (!sendBack(old)) {
                    return false;
                }
                // The slot stays in m_cells even if this fails, so the cells after it keep their
                // row numbers.
                take(slot, m_first + i);
            }
        }
        // The first cell fixes where the run starts; the loops below extend it one row at a time
        // at either end. They stop at a failure, because a skipped row would shift the index of
        // the cells beyond it.
        if (m_cells.empty()) {
            m_first = first;
            LiveCell slot;
            if (take(slot, first)) {
                m_cells.push_back(slot);
            }
        }
        while (!m_cells.empty() && m_first > first) {
            LiveCell slot;
            if (!take(slot, m_first - 1)) {
                break;
            }
            m_cells.push_front(slot);
            --m_first;
        }
        while (!m_cells.empty() && m_first + CellCount() - 1 < last) {
            LiveCell slot;
            if (!take(slot, m_first + CellCount())) {
                break;
            }
            m_cells.push_back(slot);
        }
    }
    // New cells are already in place; this moves the ones that stayed after the cell size changed.
    if (placeAll) {
        for (int i = 0; i < CellCount(); ++i) {
            if (GameObject* cell = m_cells[static_cast<size_t>(i)].object.Get()) {
                PlaceCell(*cell, m_first + i);
            }
        }
    }
    // Recorded before the index messages go out, so LateUpdate notices a handler that moves the
    // content directly.
    m_seenPosition = content->AnchoredPosition();
    m_seenViewSize = view->LocalRect().Size();

    if (reindexAll) {
        fresh.clear();
        for (int i = 0; i < CellCount(); ++i) {
            fresh.push_back(m_first + i);
        }
    }
    // Rows added at the front were taken in descending order; sorting makes the messages go out
    // from the lowest index up.
    std::sort(fresh.begin(), fresh.end());
    for (int index : fresh) {
        // Looked up by index each time, as an earlier handler may have destroyed this cell.
        if (GameObject* cell = CellAt(index)) {
            cell->SendMessage("ScrollCellIndex", static_cast<long long>(index),
                              SendMessageOptions::DontRequireReceiver);
            if (!self) {
                return false;
            }
        }
    }
    return true;
}

// Looks the pool up by the list's current template name and compares serials, so a cell from a
// replaced pool does not end up among the cells of its successor.
void RecyclingList::Release(const LiveCell& cell) {
    GameObject* object = cell.object.Get();
    if (!object) {
        return;
    }
    CellPool* pool = CellPools::Global().Find(m_templateName);
    if (pool && pool->Serial() == cell.poolSerial) {
        pool->Give(*object);
    } else {
        // Its pool is gone or was replaced: nothing would take it back.
        object->SetActive(false);
        Object::Destroy(object);
    }
}

void RecyclingList::LateUpdate() {
    ScrollView::LateUpdate();
    if (!m_filled) {
        return;
    }
    RectTransform* content = Content();
    RectTransform* view = ViewRect();
    if (!content || !view) {
        return;
    }
    // Moves by other code (a script setting the content's position, a resized viewport) and a
    // pool that arrived late.
    bool moved = !content->AnchoredPosition().SameBits(m_seenPosition) ||
                 !view->LocalRect().Size().SameBits(m_seenViewSize);
    // Lets a pool that was made after the refill fill the list without any movement.
    bool waiting = m_cells.empty() && m_totalCount > 0;
    if (moved || waiting) {
        UpdateCells(false);
    }
}

void RecyclingList::OnDestroy() {
    // The cells go with the content they are in.
    m_cells.clear();
    ScrollView::OnDestroy();
}

// Pull-to-load.

void RecyclingList::PlaceStrip(Ref<RectTransform>& strip, Vector2 position) {
    if (RectTransform* rect = strip.Get()) {
        rect->SetAnchoredPosition(position);
    }
}

// `limit` is the highest y allowed when `ceiling` is set and the lowest otherwise. With a ceiling
// of 0, a strip at -10 moved by 30 stops at 0 instead of 20.
void RecyclingList::MoveStrip(Ref<RectTransform>& strip, float dy, bool ceiling, float limit) {
    RectTransform* rect = strip.Get();
    if (!rect) {
        return;
    }
    Vector2 position = rect->AnchoredPosition();
    position.y += dy;
    position.y = ceiling ? std::min(position.y, limit) : std::max(position.y, limit);
    rect->SetAnchoredPosition(position);
}

void RecyclingList::ToOriginPSForTopLoading() {
    if (addTopRequestLoading) {
        PlaceStrip(rectTopNetLoading, topNetLoadingOriginPS);
    }
}

void RecyclingList::ToOrigingPSForButtomLoading() {
    if (addBottomRequestLoading) {
        PlaceStrip(rectDottomNetLoading, bottomNetLoadingOriginPS);
    }
}

void RecyclingList::ResetListPs() {
    RectTransform* content = Content();
    if (content && showBottomLoading) {
        SetContentPosition(content->AnchoredPosition() + Vector2(0, kRequestRest));
    }
    // A top request holds the content at -kRequestRest, so adding kRequestRest brings it back to
    // 0.
    if (content && showTopLoading) {
        SetContentPosition(content->AnchoredPosition() + Vector2(0, kRequestRest));
    }
    StopMovement();
}

// Call it after ResetListPs, which reads these flags and moves nothing once they are down.
// Lowering them also lets the content move freely again.
void RecyclingList::HideLoading() {
    showTopLoading = false;
    showBottomLoading = false;
}

void RecyclingList::ApplyDragPosition(Vector2 position) {
    float current = ContentPosition().y;
    // How much further from position 0 this drag goes: from -20 to -50 it is 30, and on the way
    // back it is negative.
    float pulled = std::fabs(position.y) - std::fabs(current);
    if (addTopRequestLoading) {
        if (position.y >= 0) {
            PlaceStrip(rectTopNetLoading, topNetLoadingOriginPS);
        } else {
            // Below 0 the content is pulled down past its top, and the strip moves down with it by
            // the same amount until the drag turns back.
            MoveStrip(rectTopNetLoading, -pulled, true, kTopStripCeiling);
        }
    }
    if (addBottomRequestLoading) {
        // A negative offset means the content is past its end; the strip then follows the drag.
        // Otherwise it waits at its origin.
        if (OutOfBoundsOffset(position).y >= 0) {
            PlaceStrip(rectDottomNetLoading, bottomNetLoadingOriginPS);
        } else if (RectTransform* strip = rectDottomNetLoading.Get()) {
            strip->SetAnchoredPosition(strip->AnchoredPosition() + Vector2(0, pulled));
        }
    }
    // This class's override runs here, so rows entering the view during the drag are filled at
    // once.
    SetContentPosition(position);
}

// Decides at release whether the pull went far enough for a request. This just raises the flag;
// the hook is called from ApplyStepPosition once the content has settled.
void RecyclingList::OnEndDrag(PointerEvent& event) {
    ScrollView::OnEndDrag(event);
    if (event.button != PointerButton::Left) {
        return;
    }
    Vector2 current = ContentPosition();
    if (addTopRequestLoading) {
        showTopLoading = current.y < -kRequestRest;
        if (showTopLoading) {
            showBottomLoading = false;
        }
    }
    if (addBottomRequestLoading) {
        // Tested after the top, so with both ends enabled a pull past the bottom threshold lowers
        // the top flag.
        if (OutOfBoundsOffset(current).y < -kBottomArmOffset) {
            showTopLoading = false;
            showBottomLoading = true;
        } else {
            showBottomLoading = false;
        }
    }
}

// With a request pending, the content may move just while it is beyond the rest point: above
// -kRequestRest for the top or below the limit plus kRequestRest for the bottom it stays put.
bool RecyclingList::MovesThisStep(Vector2 current, bool wouldMove) const {
    if (!wouldMove) {
        return false;
    }
    if (!showTopLoading && !showBottomLoading) {
        return true;
    }
    // A request holds the content at its strip's rest point until the scripts answer.
    return (showTopLoading && current.y < -kRequestRest) ||
           (showBottomLoading && current.y > BottomLimit() + kRequestRest);
}

// Carries out one movement step. While a flag is up the strip travels with the content towards the
// rest point; at that point both are pinned and the request goes out.
void RecyclingList::ApplyStepPosition(Vector2 position) {
    float current = ContentPosition().y;
    float pulled = std::fabs(position.y) - std::fabs(current);
    float limit = BottomLimit();
    if (addTopRequestLoading) {
        if (position.y < -kRequestRest && showTopLoading) {
            MoveStrip(rectTopNetLoading, -pulled, true, kTopStripCeiling);
        } else if (!(position.y < 0 && showTopLoading)) {
            PlaceStrip(rectTopNetLoading, topNetLoadingOriginPS);
        }
    }
    if (addBottomRequestLoading) {
        if (position.y > limit && showBottomLoading) {
            if (position.y > limit + kRequestRest) {
                MoveStrip(rectDottomNetLoading, pulled, false,
                          bottomNetLoadingOriginPS.y + kRequestRest);
            }
        } else {
            PlaceStrip(rectDottomNetLoading, bottomNetLoadingOriginPS);
        }
    }
    bool askTop = false;
    bool askBottom = false;
    // A step that overshoots the rest point is cut back to it: if kRequestRest were 80, a step
    // from -95 to -60 would end at -80.
    if (showTopLoading && position.y > -kRequestRest) {
        position.y = -kRequestRest;
        PlaceStrip(rectTopNetLoading, {0, 0});
        askTop = true;
    }
    if (showBottomLoading && position.y <= limit + kRequestRest) {
        // The bottom rest point lies kRequestRest beyond the end of the range, and the strip is
        // raised from its origin by the same amount to fill the gap.
        position.y = limit + kRequestRest;
        PlaceStrip(rectDottomNetLoading, {0, bottomNetLoadingOriginPS.y + kRequestRest});
        askBottom = true;
    }
    // The content is at its rest point before the scripts hear of the request.
    SetContentPosition(position);
    if (askTop) {
        TopRequestUpdate();
    }
    if (askBottom) {
        BottomRequestUpdate();
    }
}

}  // namespace engine
