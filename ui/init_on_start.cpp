/*
 * Puts the item count and scroll calls of scripts through to the recycling list, which is looked
 * up anew on every call, so a missing list throws before any field changes. A count may come
 * before or after Start: an early one is kept in totalCount and given to the list again by Start.
 */
#include "ui/init_on_start.h"

#include <string>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/recycle/recycling_list.h"

namespace Tessel {

engine::RecyclingList& InitOnStart::List() const {
    auto* list = GetComponent<engine::RecyclingList>();
    if (!list) {
        throw engine::MissingReferenceError("InitOnStart on '" + GetGameObject().Name() +
                                            "' needs a recycling list on its object");
    }
    return *list;
}

void InitOnStart::Start() {
    engine::RecyclingList& list = List();
    list.SetTotalCount(totalCount);
    // ResetSize before the start has already filled the cells from row 0, so they are not filled
    // twice. ResetSizeNotRefill leaves the flag alone, so after it the first fill still happens
    // here.
    if (!bRefillCell) {
        list.RefillCells(0);
    }
    // False means started: later resets also put the strips back.
    bStart = false;
}

void InitOnStart::ResetSize(int toCount) {
    engine::RecyclingList& list = List();
    totalCount = toCount;
    bRefillCell = true;
    list.SetTotalCount(toCount);
    list.RefillCells(0);
    if (!bStart) {
        list.ToOriginPSForTopLoading();
        list.ToOrigingPSForButtomLoading();
    }
}

void InitOnStart::ResetSizeNotRefill(int tolCount) {
    engine::RecyclingList& list = List();
    totalCount = tolCount;
    list.SetTotalCount(tolCount);
    if (!bStart) {
        list.ToOriginPSForTopLoading();
        list.ToOrigingPSForButtomLoading();
        list.ResetListPs();
    }
}

void InitOnStart::RequestFinishAndNotData() {
    engine::RecyclingList& list = List();
    list.ToOriginPSForTopLoading();
    list.ToOrigingPSForButtomLoading();
    list.ResetListPs();
    list.HideLoading();
}

void InitOnStart::ScrollToPS(float x, float y) {
    List().SetNormalizedPosition({x, y});
}

engine::Vector2 InitOnStart::GetNormalizedPosition() {
    return List().NormalizedPosition();
}

void InitOnStart::SetEnableHorizontal(bool bHorizontal) {
    List().SetHorizontal(bHorizontal);
}

void InitOnStart::SetEnableVertical(bool bVertical) {
    List().SetVertical(bVertical);
}

void InitOnStart::SetVerticalNormalizedPosition(float ps) {
    List().SetVerticalNormalizedPosition(ps);
}

}  // namespace Tessel
