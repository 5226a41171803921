#include "ui/text_spacing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/text.h"

namespace Tessel {
namespace {

// The lines of `text` as runs of a stream of `streamSize` entries: every line but the last takes
// its line break's quad along, the last has none after it. Lines that start past the stream are
// not made, and lengths are capped by the stream, so no index overflows.
std::vector<Line> SplitLines(const std::string& text, int streamSize) {
    std::vector<int> counts{0};
    const int cap = streamSize / 6 + 1;
    for (char32_t c : engine::DecodeUtf8(text)) {
        if (c == U'\n') {
            counts.push_back(0);
        } else if (counts.back() < cap) {
            ++counts.back();
        }
    }
    std::vector<Line> lines;
    for (size_t i = 0; i < counts.size(); ++i) {
        int start = i == 0 ? 0 : lines.back().EndVertexIndex() + 1;
        if (start >= streamSize) {
            break;
        }
        bool last = i + 1 == counts.size();
        // The first line always counts a break, as the last one of several never does.
        int length = counts[i] + (i == 0 || !last ? 1 : 0);
        lines.emplace_back(start, length);
    }
    return lines;
}

}  // namespace

void TextSpacing::ModifyMesh(engine::MeshBuilder& builder) {
    if (!IsActiveAndEnabled() || builder.VertexCount() == 0) {
        return;
    }
    const engine::Text* text = GetGameObject().GetComponent<engine::Text>();
    if (!text) {
        engine::Debug::LogError("Missing Text component");
        return;
    }
    const std::vector<engine::MeshVertex> stream = builder.TriangleStream();
    const int streamSize = static_cast<int>(stream.size());
    const int vertexCount = builder.VertexCount();
    for (const Line& line : SplitLines(text->GetText(), streamSize)) {
        const int start = line.StartVertexIndex();
        const int end = std::min(line.EndVertexIndex(), streamSize - 1);
        for (int v = start + 6; v <= end; ++v) {
            const int r = v % 6;
            // Entries 3 and 5 repeat corners 2 and 0.
            if (r == 3 || r == 5) {
                continue;
            }
            const int target = 4 * (v / 6) + (r < 3 ? r : 3);
            if (target >= vertexCount) {
                continue;
            }
            engine::MeshVertex vertex = stream[static_cast<size_t>(v)];
            vertex.position.x += _textSpacing * static_cast<float>((v - start) / 6);
            builder.SetVertex(target, vertex);
        }
    }
}

}  // namespace Tessel
