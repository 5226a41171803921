#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class RecyclingList;
}

namespace Tessel {

// The scripts' handle on the recycling list of the same object: gives it its item count when it
// starts and answers its row requests (resizing the list, or reporting that no rows came).
class InitOnStart : public engine::Behaviour {
  public:
    // The item count given to the list; -1 until the scripts set one.
    int totalCount = -1;

    // A new count, every cell refilled from row 0; once started, the strips go back too.
    void ResetSize(int toCount);
    // A new count keeping the cells; once started, the strips go back and the rest offsets of
    // the shown requests are taken back.
    void ResetSizeNotRefill(int tolCount);
    // A request brought nothing: strips back, rest offsets back, requests cleared.
    void RequestFinishAndNotData();
    void ScrollToPS(float x, float y);
    engine::Vector2 GetNormalizedPosition();
    void SetEnableHorizontal(bool bHorizontal);
    void SetEnableVertical(bool bVertical);
    void SetVerticalNormalizedPosition(float ps);

  protected:
    void Start() override;

  private:
    // Throws MissingReferenceError when the object has no recycling list.
    engine::RecyclingList& List() const;

    bool bRefillCell = false;
    bool bStart = true;
};

}  // namespace Tessel
