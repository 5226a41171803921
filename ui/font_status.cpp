/*
 * SetData resets the progress and switches typing on; Update then appends a character whenever the
 * timer reaches SHOW_TIME, and OnClickStop jumps to the end. Progress is kept in bytes because
 * UTF-8 characters differ in length.
 */
#include "ui/font_status.h"

#include <cstdint>
#include <span>

#include "engine/core/errors.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/unicode.h"
#include "engine/ui/text.h"

namespace Tessel {

// `offset` must lie where a character starts: for "aé", offset 1 gives 2.
size_t FontStatus::CharacterLength(size_t offset) const {
    std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(data.data()) + offset,
                                  data.size() - offset);
    return engine::NextUtf8Sequence(rest).length;
}

void FontStatus::SetData(std::string_view newData) {
    if (!text) {
        text = GetGameObject().GetComponent<engine::Text>();
    }
    if (!text) {
        throw engine::MissingReferenceError("FontStatus on '" + GetGameObject().Name() +
                                            "' has no Text component to type into");
    }
    text->SetText("");
    count = 0;
    m_shownBytes = 0;
    data = std::string(newData);
    is_update = true;
    m_hasData = true;
}

void FontStatus::OnClickStop() {
    is_update = false;
    if (m_hasData && text) {
        text->SetText(data);
        m_shownBytes = data.size();
    }
}

void FontStatus::Update() {
    if (!is_update) {
        return;
    }
    // The end is noticed one Update after the last character, so GetUpdateStatus stays true until
    // then.
    if (m_shownBytes >= data.size()) {
        is_update = false;
        return;
    }
    timer += engine::Time::DeltaTime();
    if (timer < SHOW_TIME) {
        return;
    }
    timer = 0;
    if (!text) {
        // The text was destroyed while typing: nothing is left to type into.
        is_update = false;
        return;
    }
    size_t length = CharacterLength(m_shownBytes);
    // Appends to what the text holds now, so a change made elsewhere while typing is kept.
    text->SetText(text->GetText() + data.substr(m_shownBytes, length));
    m_shownBytes += length;
    ++count;
}

}  // namespace Tessel
