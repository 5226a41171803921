/*
 * Polls the loading manager once per rendered frame and writes the differences from the last
 * reading to a stream. Frame() drives everything: it finds the manager, compares its display with
 * the stored one, prints the dialog before the progress line, stores the new reading and then may
 * press a dialog button. The stored reading decides what counts as a change, and the open-line
 * flag tells the other printers to finish a terminal line before writing their own. The frame
 * counter keeps a press at least one frame behind the dialog it answers.
 */
#include "app/loading_mirror.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/selectable.h"
#include "frame/manager_name.h"

namespace Tessel::app {
namespace {

constexpr int kBarWidth = 20;

LoadingManager* FindLoadingManager() {
    // Looked up every frame: a restarted shell brings a new manager and panel.
    auto* gameManager = engine::GameObject::Find(ManagerName::Game);
    return gameManager ? gameManager->GetComponent<LoadingManager>() : nullptr;
}

// The clamp keeps the filled count between 0 and kBarWidth, so the count of dashes cannot go
// negative. A progress of 0.33 gives 6.6, rounded to 7 hashes and 13 dashes.
std::string Bar(float progress) {
    int filled = static_cast<int>(std::lround(std::clamp(progress, 0.0f, 1.0f) * kBarWidth));
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "]";
}

std::string ProgressLine(const LoadingManager::Display& display, bool withBar) {
    std::vector<std::string> parts;
    if (withBar) {
        parts.push_back(Bar(display.progress));
    }
    // The file counter takes precedence over the downloaded size; the size is used only while the
    // counter is empty. Empty texts are dropped, so they leave no double gap in the line.
    for (const std::string* part :
         {&display.percent, &display.phase,
          display.fileCounter.empty() ? &display.downloadedSize : &display.fileCounter,
          &display.hotfix}) {
        if (!part->empty()) {
            parts.push_back(*part);
        }
    }
    std::string line;
    for (const auto& part : parts) {
        line += (line.empty() ? "" : "  ") + part;
    }
    return line;
}

bool SameTexts(const LoadingManager::Display& a, const LoadingManager::Display& b) {
    return a.percent == b.percent && a.phase == b.phase && a.fileCounter == b.fileCounter &&
           a.downloadedSize == b.downloadedSize && a.hotfix == b.hotfix;
}

// Covers the captions and the shown buttons too, so a dialog that changes while it is open is
// printed again and can be answered again.
bool SameDialog(const LoadingManager::Display& a, const LoadingManager::Display& b) {
    return a.dialogShown == b.dialogShown && a.title == b.title && a.body == b.body &&
           a.confirmShown == b.confirmShown && a.cancelShown == b.cancelShown &&
           a.confirmCaption == b.confirmCaption && a.cancelCaption == b.cancelCaption;
}

std::string Caption(const std::string& caption, const char* role) {
    // A button without a caption is named by its role in parentheses, for example "[(confirm)]".
    return "[" + (caption.empty() ? std::string("(") + role + ")" : caption) + "]";
}

}  // namespace

LoadingMirror::LoadingMirror(std::ostream& out, bool terminal, DialogAnswer answer)
    : m_out(out), m_terminal(terminal), m_answer(answer) {}

LoadingMirror::~LoadingMirror() {
    // The engine may already be gone, and its hooks with it; Current() is asked for only when one
    // exists.
    if (m_hook && engine::Engine::Exists()) {
        engine::Engine::Current().RemoveFrameHook(*m_hook);
    }
    EndLine();
}

void LoadingMirror::Attach(engine::Engine& engine) {
    m_hook = engine.AddFrameHook(engine::FramePhase::Render, [this] { Frame(); });
}

void LoadingMirror::Frame() {
    ++m_frame;
    LoadingManager* manager = FindLoadingManager();
    auto display = manager ? manager->ReadDisplay() : std::nullopt;
    if (!display) {
        EndLine();
        // Forgetting the last reading makes the next panel compare against an empty display, so
        // its texts are printed even if they equal the old ones.
        m_last.reset();
        return;
    }
    LoadingManager::Display previous = m_last.value_or(LoadingManager::Display{});
    if (!display->panelShown) {
        // Hidden: nothing is shown, so nothing is printed; the changes show once it is back.
        EndLine();
        // The texts from before the hiding are kept, so the dialog comparison still sees what
        // changed meanwhile. Clearing panelShown forces the progress line out again when the panel
        // returns.
        m_last = previous;
        m_last->panelShown = false;
        return;
    }
    // Printing a dialog closes the open progress line, which in turn makes the terminal branch
    // below redraw it under the dialog.
    if (!SameDialog(*display, previous)) {
        PrintDialog(*display);
    }
    bool changed = m_terminal ? (!m_lineOpen || display->progress != previous.progress ||
                                 !SameTexts(*display, previous) || !previous.panelShown)
                              : (!SameTexts(*display, previous) || !previous.panelShown);
    // The check leaves the bar out, since a bar is never empty and would let a line without any
    // text through.
    if (changed && !ProgressLine(*display, false).empty()) {
        PrintProgress(*display);
    }
    m_last = display;
    if (display->dialogShown) {
        Answer(*manager, *display);
    }
}

void LoadingMirror::PrintProgress(const LoadingManager::Display& display) {
    if (m_terminal) {
        // The carriage return goes back to the line's start and the escape sequence erases what a
        // longer earlier line left at the right.
        m_out << "\r" << ProgressLine(display, true) << "\x1b[K";
        m_lineOpen = true;
    } else {
        m_out << ProgressLine(display, true) << "\n";
    }
    m_out.flush();
}

void LoadingMirror::PrintDialog(const LoadingManager::Display& display) {
    EndLine();
    if (!display.dialogShown) {
        m_out << "dialog closed\n";
        m_out.flush();
        return;
    }
    m_out << "dialog: " << display.title << "\n";
    size_t start = 0;
    // The comparison includes the body's size so that an empty body still prints one line. For
    // "a\nb" the starts are 0 and 2, then 4 exceeds the size of 3 and the loop ends.
    while (start <= display.body.size()) {
        size_t end = display.body.find('\n', start);
        if (end == std::string::npos) {
            end = display.body.size();
        }
        m_out << "  " << display.body.substr(start, end - start) << "\n";
        start = end + 1;
    }
    m_out << " ";
    if (display.confirmShown) {
        m_out << " " << Caption(display.confirmCaption, "confirm");
    }
    if (display.cancelShown) {
        m_out << " " << Caption(display.cancelCaption, "cancel");
    }
    m_out << "\n";
    m_out.flush();
    m_dialogFrame = m_frame;
    m_dialogAnswered = false;
}

void LoadingMirror::Answer(LoadingManager& manager, const LoadingManager::Display& display) {
    if (m_answer == DialogAnswer::Wait || m_dialogAnswered || m_frame <= m_dialogFrame) {
        return;
    }
    // Set before the button is checked, so a missing or disabled button is reported once and not
    // on every frame.
    m_dialogAnswered = true;
    bool confirm = m_answer == DialogAnswer::Confirm;
    engine::Button* button = confirm ? manager.ConfirmButton() : manager.CancelButton();
    const char* role = confirm ? "confirm" : "cancel";
    bool shown = confirm ? display.confirmShown : display.cancelShown;
    if (!button || !shown || !button->IsInteractable()) {
        m_out << "dialog: no " << role << " button to press; waiting\n";
        m_out.flush();
        return;
    }
    m_out << "dialog: pressing "
          << Caption(confirm ? display.confirmCaption : display.cancelCaption, role) << "\n";
    m_out.flush();
    button->onClick.Invoke();
}

void LoadingMirror::EndLine() {
    if (m_lineOpen) {
        m_out << "\n";
        m_out.flush();
        m_lineOpen = false;
    }
}

}  // namespace Tessel::app
