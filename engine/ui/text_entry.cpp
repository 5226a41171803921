/*
 * Keeps the text of an input field and sends every change, typed or set, through SetText, which
 * cuts it to the limit, stores it, refreshes the display and then tells the listeners. Type has an
 * effect only between BeginEdit and EndEdit. Lengths are counted in code points but stored in
 * bytes, so the helpers below find the code point boundaries.
 */
#include "engine/ui/text_entry.h"

namespace engine {
namespace {

// The byte length of the first `count` code points of `text` (all of it when it has fewer).
size_t PrefixBytes(std::string_view text, size_t count) {
    size_t bytes = 0;
    for (size_t seen = 0; bytes < text.size(); ++bytes) {
        // Bytes of the form 10xxxxxx continue a code point, so only the others count. With "aéb"
        // and a count of 2 the loop stops at byte 3, the start of "b".
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) != 0x80 && seen++ == count) {
            break;
        }
    }
    return bytes;
}

size_t CodePoints(std::string_view text) {
    size_t count = 0;
    for (char byte : text) {
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

}  // namespace

void TextEntry::SetText(std::string text) {
    if (m_limit > 0) {
        text.resize(PrefixBytes(text, m_limit));
    }
    // Compared after the cut, so a text that differs only beyond the limit fires nothing.
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    Show();
    onValueChanged.Invoke(m_text);
}

void TextEntry::SetCharacterLimit(size_t limit) {
    m_limit = limit;
    // Runs the current text through the cut again; listeners hear of it only if it got shorter.
    SetText(m_text);
}

void TextEntry::SetTextComponent(Text* text) {
    m_textComponent = Ref<Text>(text);
    Show();
}

void TextEntry::SetPlaceholder(Text* text) {
    m_placeholder = Ref<Text>(text);
    Show();
}

void TextEntry::BeginEdit() {
    if (IsInteractable()) {
        m_editing = true;
    }
}

void TextEntry::EndEdit() {
    if (m_editing) {
        m_editing = false;
        onEndEdit.Invoke(m_text);
    }
}

void TextEntry::Type(std::string_view typed) {
    if (!m_editing) {
        return;
    }
    // Edits a copy, so one call reports one change however many characters and backspaces it
    // holds.
    std::string text = m_text;
    size_t start = 0;
    for (size_t i = 0; i <= typed.size(); ++i) {
        bool control =
            i < typed.size() && (typed[i] == '\b' || typed[i] == '\n' || typed[i] == '\r');
        if (i < typed.size() && !control) {
            continue;
        }
        std::string_view run = typed.substr(start, i - start);
        if (m_limit > 0) {
            // Room is worked out for each run, since a backspace before it may have freed some:
            // with a limit of 3, typing "\bde" after "abc" gives "abd".
            size_t room = m_limit > CodePoints(text) ? m_limit - CodePoints(text) : 0;
            run = run.substr(0, PrefixBytes(run, room));
        }
        text += run;
        start = i + 1;
        if (i == typed.size()) {
            break;
        }
        if (typed[i] == '\b') {
            size_t end = text.size();
            while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) {
                --end;
            }
            text.resize(end > 0 ? end - 1 : 0);
        } else {
            // Stored before editing ends, so onEndEdit gets the final text; whatever follows the
            // line break is dropped.
            SetText(std::move(text));
            EndEdit();
            return;
        }
    }
    SetText(std::move(text));
}

void TextEntry::OnPointerClick(PointerEvent& event) {
    if (IsInteractable()) {
        event.MarkHandled();
        BeginEdit();
    }
}

void TextEntry::OnDisable() {
    EndEdit();
}

void TextEntry::Show() {
    bool empty = m_text.empty() && m_placeholder;
    if (Text* text = m_textComponent.Get()) {
        text->SetRichText(false);
        text->SetText(m_text);
        text->SetEnabled(!empty);
    }
    if (Text* placeholder = m_placeholder.Get()) {
        placeholder->SetEnabled(m_text.empty());
    }
}

}  // namespace engine
