#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

// A single-line field the user types into. A click on it starts editing; typed text arrives
// through Type (the desktop window or a test injects it; a phone's keyboard would too). While
// editing, typed characters are appended, a backspace ("\b") removes the last code point, and a
// line break ("\n" or "\r") ends editing. The text shows in the Text component it is given (the
// placeholder's while it is empty and a placeholder is given), with rich text off, so that what
// is typed is shown as typed.
class TextEntry : public Selectable, public ClickListener {
  public:
    // Fires with the new text after every change, typed or set.
    Event<const std::string&> onValueChanged;
    // Fires with the text when editing ends.
    Event<const std::string&> onEndEdit;

    const std::string& GetText() const { return m_text; }
    // Cut to the character limit; fires onValueChanged when it changes.
    void SetText(std::string text);

    // 0: no limit. Counted in code points.
    size_t CharacterLimit() const { return m_limit; }
    void SetCharacterLimit(size_t limit);

    Text* TextComponent() const { return m_textComponent.Get(); }
    void SetTextComponent(Text* text);
    Text* Placeholder() const { return m_placeholder.Get(); }
    void SetPlaceholder(Text* text);

    bool IsEditing() const { return m_editing; }
    // Starts editing if it is interactable.
    void BeginEdit();
    // Fires onEndEdit if it was editing.
    void EndEdit();
    // Typed input, UTF-8; ignored unless editing.
    void Type(std::string_view typed);

    void OnPointerClick(PointerEvent& event) override;

  protected:
    void OnDisable() override;

  private:
    void Show();

    std::string m_text;
    size_t m_limit = 0;
    Ref<Text> m_textComponent;
    Ref<Text> m_placeholder;
    bool m_editing = false;
};

}  // namespace engine
