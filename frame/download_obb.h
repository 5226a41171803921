#pragma once

#include "engine/core/component.h"

namespace Tessel {

// On the boot scene's object "GameManager": its first frame enables the entry component `Main`
// on the same object, so `Main` can be laid out disabled and start only after it.
class DownloadObb : public engine::Behaviour {
  protected:
    void Start() override;
};

}  // namespace Tessel
