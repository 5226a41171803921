#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace engine {
class Text;
}

namespace Tessel {

// A typewriter for the text on its object: SetData empties the text and then reveals the string
// one character (code point) at a time, at most one a frame and no faster than one every
// SHOW_TIME seconds of frame time. The time left over when a character shows is dropped, so at
// 30 frames a second a character shows every second frame.
class FontStatus : public engine::Behaviour {
  public:
    static constexpr float SHOW_TIME = 0.05f;

    // The text it types into; when unset, SetData takes the one on its own object.
    engine::Ref<engine::Text> text;

    // Starts typing `data` into an emptied text. Throws engine::MissingReferenceError, changing
    // nothing, when there is no text to type into.
    void SetData(std::string_view data);
    // Stops typing and shows the whole string at once. Before any SetData it only stops: there
    // is nothing to show.
    void OnClickStop();
    bool GetUpdateStatus() const { return is_update; }

  protected:
    void Update() override;

  private:
    // The byte length of the character starting at `offset` of data.
    size_t CharacterLength(size_t offset) const;

    std::string data;
    bool is_update = false;
    int count = 0;
    float timer = 0;
    // Where character `count` starts in data, and whether SetData has run.
    size_t m_shownBytes = 0;
    bool m_hasData = false;
};

}  // namespace Tessel
