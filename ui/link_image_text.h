#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/event_listeners.h"
#include "engine/ui/text.h"
#include "lua/function.h"

namespace engine {
class Image;
}  // namespace engine

namespace re2 {
class RE2;
}  // namespace re2

namespace Tessel {

// A text whose scripts write two constructs of their own on top of the rich-text markup:
//
//   <a href=NAME>TEXT</a>                    a link: TEXT drawn green, a click on it calls back
//                                            with NAME
//   <quad name=X size=N width=W />           an inline image: a real Image child placed over the
//                                            placeholder the layout reserves for the tag
//
// A name without "/" is an emotion icon, animated from two frames loaded from m_motionPath + X;
// a name with "/" is a full asset path loaded as one sprite. Links are rewritten into colour tags
// before the layout (m_OutputText is what is laid out, measured and hit-tested); mesh indices
// count code points, four vertices each (docs/text.md). Every time the vertices are marked dirty
// the text is rewritten, the images are readied and the height is fitted to the text; every mesh
// fill places the images, hides their placeholders and rebuilds the links' hit boxes.
class LinkImageText : public engine::Text, public engine::ClickListener {
  public:
    // One link of the output text.
    class HrefInfo {
      public:
        // The first mesh vertex of the link text, and the last one (4 x the index of the
        // character after it, minus 1).
        int startIndex = 0;
        int endIndex = 0;
        std::string name;
        // One box per laid-out line of the link text, in the widget's local space; rebuilt at
        // every mesh fill.
        std::vector<engine::Rect> boxes;
    };

    static constexpr const char* kDefaultMotionPath = "Art/UI/Atlas/emotion/";
    // The size SetImageText gives emotion icons.
    static constexpr int kImageTextFontSize = 30;

    // Each overload replaces only its own callback; an empty one clears it.
    void SetClickFunc(std::function<void(const std::string&)> clickAction);
    void SetClickFunc(lua::Function func);

    // Marks the vertices dirty, which rewrites the text (UpdateQuadImage) and fits the height
    // (AutoSetHeight), in that order.
    void SetVerticesDirty();
    // Shows textStr with its bracketed emotion names turned into quad tags of size 30.
    void SetImageText(std::string_view textStr);
    // Every "[name]" (ASCII letters and digits) becomes <quad name=name size=fontSize width=1 />.
    static std::string GetImageText(std::string_view textStr, int fontSize);
    // Rewrites the links, then readies one pooled image per quad tag the layout draws as a
    // placeholder (enabled, sized, its picture
    // loaded when its sprite is not the named one) and disables the rest of the pool.
    void UpdateQuadImage();
    void SetEmotionPath(std::string path) { m_motionPath = std::move(path); }
    // Gives the inline image its picture through the resource manager; nothing happens without
    // one.
    void LoadImage(engine::Image* img, const std::string& spriteName);

    // The first link box (links in text order, boxes in line order) under the pointer calls the
    // script function, then the native callback, with the link's name.
    void OnPointerClick(engine::PointerEvent& eventData) override;

    // Sets the explicit height of the rectangle to what the text needs, keeping the explicit
    // width: TextHeight, or a little more where the font's ascent and descent reach past the
    // last line's height, so that no line is truncated.
    void AutoSetHeight();
    // The output text's preferred height wrapped at the current width, and its preferred width,
    // in units.
    float TextHeight();
    float TextWidth();
    // Layouts measure what is shown: the output text.
    engine::LayoutSizes SizesAlong(engine::RectAxis axis) const override;

    const std::string& OutputText() const { return m_OutputText; }
    const std::vector<HrefInfo>& HrefInfos() const { return m_HrefInfos; }
    // What the pool holds, destroyed entries as empty references.
    std::vector<engine::Image*> PooledImages() const;
    const std::vector<int>& ImagesVertexIndex() const { return m_ImagesVertexIndex; }
    const std::string& MotionPath() const { return m_motionPath; }

  protected:
    // The link rewriting: every anchor becomes its text in green colour tags, recorded in
    // m_HrefInfos.
    virtual std::string GetOutputText(std::string_view outputText);

    // Lays out m_OutputText in the base fill, then places the images and rebuilds the link boxes.
    void FillMesh(engine::MeshBuilder& toFill) override;
    void OnVerticesMarkedDirty() override;

    std::string m_OutputText;
    std::vector<engine::Ref<engine::Image>> m_ImagesPool;
    // For each inline image of the output text: 4 x (index of its tag's "<") + 3.
    std::vector<int> m_ImagesVertexIndex;
    std::vector<HrefInfo> m_HrefInfos;
    static inline std::string s_TextBuilder;
    std::function<void(const std::string&)> m_clickAction;
    lua::Function m_clickFunc;
    std::string m_motionPath = kDefaultMotionPath;

  private:
    // The quad-tag and anchor patterns, compiled once for the class (dot matches line breaks).
    static const re2::RE2& ImageRegex();
    static const re2::RE2& HrefRegex();
    // The images of the descendants that are active below the widget (the widget's own state
    // aside, so a widget being built inactive from a template finds its images).
    std::vector<engine::Image*> DescendantImages() const;

    bool m_rewriting = false;
    // The latest picture load asked for each image (by instance id): a completion of an older
    // one is dropped.
    std::map<int, std::uint64_t> m_loadTickets;
    std::uint64_t m_nextTicket = 0;
};

}  // namespace Tessel
