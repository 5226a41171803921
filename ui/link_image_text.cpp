#include "ui/link_image_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "engine/assets/sprite.h"
#include "engine/core/game_object.h"
#include "engine/core/unicode.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"
#include "frame/facade.h"
#include "frame/manager_name.h"
#include "resources/resource_manager.h"
#include "ui/ui_image_anima.h"
#include "util/log_tools.h"

namespace Tessel {
namespace {

// Code points as the text layout counts them: one for each well-formed sequence, one U+FFFD for
// every byte of a malformed one.
size_t CodePoints(std::string_view text) {
    size_t count = 0;
    auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    while (!bytes.empty()) {
        engine::Utf8Sequence sequence = engine::NextUtf8Sequence(bytes);
        count += sequence.valid ? 1 : sequence.length;
        bytes = bytes.subspan(sequence.length);
    }
    return count;
}

re2::RE2::Options SingleLine() {
    re2::RE2::Options options;
    options.set_dot_nl(true);
    options.set_log_errors(false);
    return options;
}

// Calls `each(groups)` for every match of `pattern` in `text`, in order; groups[0] is the whole
// match.
template <size_t N, class Each>
void ForEachMatch(const re2::RE2& pattern, std::string_view text, Each each) {
    re2::StringPiece input(text.data(), text.size());
    re2::StringPiece groups[N];
    size_t position = 0;
    while (position <= text.size() &&
           pattern.Match(input, position, text.size(), re2::RE2::UNANCHORED, groups, N)) {
        size_t start = static_cast<size_t>(groups[0].data() - text.data());
        size_t end = start + groups[0].size();
        each(groups, start, end);
        // The patterns never match empty, but a search must move on whatever they do.
        position = end > start ? end : end + 1;
    }
}

std::string_view Piece(const re2::StringPiece& piece) {
    return {piece.data(), piece.size()};
}

}  // namespace

const re2::RE2& LinkImageText::ImageRegex() {
    static const re2::RE2 s_ImageRegex(
        R"(<quad name=(.+?) size=(\d*\.?\d+%?) width=(\d*\.?\d+%?) />)", SingleLine());
    return s_ImageRegex;
}

const re2::RE2& LinkImageText::HrefRegex() {
    static const re2::RE2 s_HrefRegex(R"(<a href=([^>\n\s]+)>(.*?)(</a>))", SingleLine());
    return s_HrefRegex;
}

void LinkImageText::SetClickFunc(std::function<void(const std::string&)> clickAction) {
    m_clickAction = std::move(clickAction);
}

void LinkImageText::SetClickFunc(lua::Function func) {
    m_clickFunc = std::move(func);
}

void LinkImageText::SetVerticesDirty() {
    MarkVerticesDirty();
}

void LinkImageText::OnVerticesMarkedDirty() {
    // Fitting the height may come back here through the rectangle's change.
    if (m_rewriting) {
        return;
    }
    m_rewriting = true;
    try {
        UpdateQuadImage();
        AutoSetHeight();
    } catch (...) {
        m_rewriting = false;
        throw;
    }
    m_rewriting = false;
}

void LinkImageText::SetImageText(std::string_view textStr) {
    // Assigning textStr again afterwards would undo the conversion and show the bracketed names
    // as typed; the converted text is what a caller of this method wants to see.
    SetText(GetImageText(textStr, kImageTextFontSize));
}

std::string LinkImageText::GetImageText(std::string_view textStr, int fontSize) {
    static const re2::RE2 s_EmotionRegex(R"(\[[a-z0-9A-Z]+\])");
    std::vector<std::string> matches;
    ForEachMatch<1>(s_EmotionRegex, textStr, [&](const re2::StringPiece* groups, size_t, size_t) {
        matches.emplace_back(Piece(groups[0]));
    });
    std::string working(textStr);
    for (const std::string& match : matches) {
        // The brackets are the match's first and last characters, and no others are inside.
        std::string name = match.substr(1, match.size() - 2);
        std::string tag =
            "<quad name=" + name + " size=" + std::to_string(fontSize) + " width=1 />";
        std::string replaced;
        size_t from = 0;
        for (size_t at = working.find(match); at != std::string::npos;
             at = working.find(match, from)) {
            replaced.append(working, from, at - from);
            replaced += tag;
            from = at + match.size();
        }
        replaced.append(working, from);
        working = std::move(replaced);
    }
    return working;
}

std::string LinkImageText::GetOutputText(std::string_view outputText) {
    s_TextBuilder.clear();
    m_HrefInfos.clear();
    size_t copied = 0;
    size_t length = 0;  // of the builder, in code points
    auto append = [&length](std::string_view piece) {
        s_TextBuilder += piece;
        length += CodePoints(piece);
    };
    ForEachMatch<4>(HrefRegex(), outputText,
                    [&](const re2::StringPiece* groups, size_t start, size_t end) {
                        append(outputText.substr(copied, start - copied));
                        append("<color=green>");
                        std::string_view linkText = Piece(groups[2]);
                        HrefInfo info;
                        info.startIndex = static_cast<int>(length * 4);
                        info.endIndex = static_cast<int>((length + CodePoints(linkText)) * 4) - 1;
                        info.name = std::string(Piece(groups[1]));
                        m_HrefInfos.push_back(std::move(info));
                        append(linkText);
                        append("</color>");
                        copied = end;
                    });
    append(outputText.substr(copied));
    return s_TextBuilder;
}

std::vector<engine::Image*> LinkImageText::DescendantImages() const {
    std::vector<engine::Image*> found;
    std::vector<const engine::Transform*> pending{&GetTransform()};
    while (!pending.empty()) {
        const engine::Transform* parent = pending.back();
        pending.pop_back();
        // Children in reverse so that the walk goes through them in order.
        for (int i = parent->ChildCount(); i-- > 0;) {
            const engine::Transform* child = parent->GetChild(i);
            if (child && !child->IsDestroyed() && child->GetGameObject().ActiveSelf()) {
                pending.push_back(child);
            }
        }
        if (parent != &GetTransform()) {
            auto mine = parent->GetGameObject().GetComponents<engine::Image>();
            found.insert(found.end(), mine.begin(), mine.end());
        }
    }
    return found;
}

void LinkImageText::UpdateQuadImage() {
    m_OutputText = GetOutputText(m_text);
    m_ImagesVertexIndex.clear();
    const std::string& output = m_OutputText;
    size_t counted = 0;     // bytes of the output counted so far
    size_t codePoints = 0;  // and their code points
    // What the layout makes of each character, read once the text has a quad tag at all.
    std::vector<engine::StyledChar> styled;
    bool styledRead = false;
    ForEachMatch<4>(
        ImageRegex(), output, [&](const re2::StringPiece* groups, size_t start, size_t) {
            codePoints += CodePoints(std::string_view(output).substr(counted, start - counted));
            counted = start;
            if (!styledRead) {
                engine::TextStyleBase base;
                base.size = static_cast<float>(FontSize());
                styled = engine::StyleText(engine::DecodeUtf8(output), base, RichText());
                styledRead = true;
            }
            // Only a tag the layout reads as a placeholder gets an image: a size with a percent
            // sign, or one the layout refuses, leaves the tag shown as typed, with no picture
            // over it.
            if (codePoints >= styled.size() ||
                styled[codePoints].role != engine::CharRole::QuadPlaceholder) {
                return;
            }
            const float size = styled[codePoints].size;
            m_ImagesVertexIndex.push_back(static_cast<int>(codePoints * 4 + 3));
            std::erase_if(m_ImagesPool,
                          [](const engine::Ref<engine::Image>& image) { return !image.Get(); });
            if (m_ImagesPool.empty()) {
                for (engine::Image* image : DescendantImages()) {
                    m_ImagesPool.emplace_back(image);
                }
            }
            if (m_ImagesPool.size() < m_ImagesVertexIndex.size()) {
                engine::GameObject* object = engine::GameObject::Create("Image", GetTransform());
                object->SetLayer(GetGameObject().Layer());
                auto* rect = object->AddComponent<engine::RectTransform>();
                rect->SetLocalPosition({0, 0, 0});
                rect->SetLocalRotation(engine::Quaternion::Identity());
                rect->SetLocalScale({1, 1, 1});
                m_ImagesPool.emplace_back(object->AddComponent<engine::Image>());
            }
            engine::Image* image = m_ImagesPool[m_ImagesVertexIndex.size() - 1].Get();
            if (!image) {
                return;
            }
            std::string name(Piece(groups[1]));
            const std::shared_ptr<engine::Sprite>& sprite = image->GetSprite();
            if (!sprite || sprite->Name() != name) {
                LoadImage(image, name);
            }
            if (engine::RectTransform* rect = image->GetRectTransform()) {
                rect->SetSizeDelta({size, size});
            }
            image->SetEnabled(true);
        });
    for (size_t i = m_ImagesVertexIndex.size(); i < m_ImagesPool.size(); ++i) {
        if (engine::Image* image = m_ImagesPool[i].Get()) {
            image->SetEnabled(false);
        }
    }
}

void LinkImageText::LoadImage(engine::Image* img, const std::string& spriteName) {
    if (!img) {
        return;
    }
    auto* resources = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!resources) {
        return;
    }
    engine::GameObject& object = img->GetGameObject();
    auto* anima = object.GetComponent<UIImageAnima>();
    if (spriteName.find('/') == std::string::npos) {
        if (!anima) {
            anima = object.AddComponent<UIImageAnima>();
        }
        anima->SetEnabled(true);
        anima->InitSpriteList(m_motionPath, {spriteName, spriteName});
        // An emotion's pictures come from its animation; a path load still running is stale.
        m_loadTickets[img->InstanceId()] = ++m_nextTicket;
        return;
    }
    if (anima) {
        anima->SetEnabled(false);
    }
    const std::uint64_t ticket = ++m_nextTicket;
    const int imageId = img->InstanceId();
    m_loadTickets[imageId] = ticket;
    resources->LoadSpriteAsset(
        spriteName,
        [self = engine::Ref<LinkImageText>(this), image = engine::Ref<engine::Image>(img), ticket,
         imageId](const std::shared_ptr<engine::Object>& loaded) {
            LinkImageText* widget = self.Get();
            engine::Image* target = image.Get();
            if (!widget || !target) {
                return;
            }
            auto latest = widget->m_loadTickets.find(imageId);
            if (latest == widget->m_loadTickets.end() || latest->second != ticket) {
                return;
            }
            target->SetSprite(std::dynamic_pointer_cast<engine::Sprite>(loaded));
        });
}

void LinkImageText::FillMesh(engine::MeshBuilder& toFill) {
    // The base fill lays out m_text: the output text stands in for the assigned one meanwhile.
    struct Swap {
        std::string& a;
        std::string& b;
        Swap(std::string& a, std::string& b) : a(a), b(b) { a.swap(b); }
        ~Swap() { a.swap(b); }
        Swap(const Swap&) = delete;
        Swap& operator=(const Swap&) = delete;
    };
    {
        Swap swap(m_text, m_OutputText);
        Text::FillMesh(toFill);
    }
    const int vertexCount = toFill.VertexCount();
    const float lift = static_cast<float>(FontSize() / 2);
    for (size_t i = 0; i < m_ImagesVertexIndex.size() && i < m_ImagesPool.size(); ++i) {
        const int v = m_ImagesVertexIndex[i];
        engine::Image* image = m_ImagesPool[i].Get();
        engine::RectTransform* rect = image ? image->GetRectTransform() : nullptr;
        if (!rect || v >= vertexCount) {
            continue;
        }
        const float w = rect->SizeDelta().x;
        const engine::MeshVertex lowerLeft = toFill.GetVertex(v);
        // Where the image's centre goes, in the widget's space; the anchored position is
        // measured from the image's anchor reference point, which for an image right below the
        // widget lies in that same space.
        engine::Vector3 centre{lowerLeft.position.x + w * 0.5f, lowerLeft.position.y + lift, 0};
        const engine::Transform* parent = rect->Parent();
        if (parent && parent != &GetTransform()) {
            centre = parent->InverseTransformPoint(GetTransform().TransformPoint(centre));
        }
        rect->SetAnchoredPosition(centre.XY() - rect->AnchorReferencePoint());
        const engine::Vector3 upperLeft = toFill.GetVertex(v - 3).position;
        for (int j = v; j > v - 3; --j) {
            engine::MeshVertex collapsed = lowerLeft;
            collapsed.position = upperLeft;
            toFill.SetVertex(j, collapsed);
        }
    }
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (info.startIndex >= vertexCount) {
            continue;
        }
        engine::Vector3 first = toFill.GetVertex(info.startIndex).position;
        float minX = first.x;
        float minY = first.y;
        float maxX = first.x;
        float maxY = first.y;
        for (int i = info.startIndex; i < info.endIndex && i < vertexCount; ++i) {
            engine::Vector3 p = toFill.GetVertex(i).position;
            if (p.x < minX) {
                // The link text went on on a new line.
                info.boxes.push_back({minX, minY, maxX - minX, maxY - minY});
                minX = maxX = p.x;
                minY = maxY = p.y;
            } else {
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        }
        info.boxes.push_back({minX, minY, maxX - minX, maxY - minY});
    }
}

void LinkImageText::OnPointerClick(engine::PointerEvent& eventData) {
    const engine::RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    std::optional<engine::Vector2> local =
        engine::ScreenToRectLocalPoint(*rect, eventData.position, eventData.pressCamera.Get());
    if (!local) {
        return;
    }
    for (const HrefInfo& info : m_HrefInfos) {
        for (const engine::Rect& box : info.boxes) {
            if (local->x >= box.x && local->x < box.x + box.width && local->y >= box.y &&
                local->y < box.y + box.height) {
                // Copied: the script may change the text (and with it the links), the
                // callbacks, or destroy the widget before the native callback runs.
                const std::string name = info.name;
                const lua::Function func = m_clickFunc;
                const std::function<void(const std::string&)> action = m_clickAction;
                LogTools::LogDebug("-----超链接被点击了----" + name);
                if (func) {
                    func.Call(name);
                }
                if (action) {
                    action(name);
                }
                return;
            }
        }
    }
}

void LinkImageText::AutoSetHeight() {
    engine::RectTransform* rect = GetRectTransform();
    if (!rect) {
        return;
    }
    // TextHeight sums the line heights; a font whose ascent and descent reach past its line
    // height needs a little more, or truncation would leave out the last line.
    const float width = rect->Size().x;
    const float fitting =
        LayoutGenerator().FittingHeight(m_OutputText, GenerationSettings({width, 0})) /
        PixelsPerUnit();
    rect->SetSizeDelta({rect->SizeDelta().x, std::max(TextHeight(), fitting)});
}

float LinkImageText::TextHeight() {
    const engine::RectTransform* rect = GetRectTransform();
    float width = rect ? rect->Size().x : 0;
    return LayoutGenerator().PreferredHeight(m_OutputText, GenerationSettings({width, 0})) /
           PixelsPerUnit();
}

float LinkImageText::TextWidth() {
    const engine::RectTransform* rect = GetRectTransform();
    float width = rect ? rect->Size().x : 0;
    return LayoutGenerator().PreferredWidth(m_OutputText, GenerationSettings({width, 0})) /
           PixelsPerUnit();
}

engine::LayoutSizes LinkImageText::SizesAlong(engine::RectAxis axis) const {
    // Measuring only uses the layout generator, a scratch the base keeps for that.
    auto& self = const_cast<LinkImageText&>(*this);
    float preferred = axis == engine::RectAxis::Horizontal ? self.TextWidth() : self.TextHeight();
    return {.min = 0, .preferred = preferred, .flexible = -1};
}

std::vector<engine::Image*> LinkImageText::PooledImages() const {
    std::vector<engine::Image*> images;
    for (const auto& image : m_ImagesPool) {
        images.push_back(image.Get());
    }
    return images;
}

}  // namespace Tessel
