/*
 * Tests stencil masking from the bottom up: first the compare and update rules of a single state,
 * then masks drawn through the software rasterizer. A mask is an item that writes stencil but no
 * colour, and content drawn afterwards is kept or rejected by the stored value. Nested masks use
 * one bit per depth, so a pixel inside d masks holds 2^d - 1. Order matters throughout: a mask
 * must be drawn before its content, and popped with the same rectangle once the content is done.
 */
#include <gtest/gtest.h>

#include "engine/render/software/software_rasterizer.h"
#include "engine/render/stencil_state.h"
#include "render_test_support.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::CompareFunction;
using engine::DrawItem;
using engine::Mesh;
using engine::SoftwareRasterizer;
using engine::StencilOperation;
using engine::StencilState;
using render_test::RectItem;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// The reference stands on the left of the comparison: Less with 7 stored passes because 5 < 7, and
// Greater with 0xF3 passes because 5 > 3. Equal with 0x35 passes since only the low 5 is seen.
TEST(StencilState, ComparesReferenceWithStoredUnderTheReadMask) {
    struct Case {
        CompareFunction compare;
        std::uint8_t stored;
        bool passes;
    };
    // Reference 5; the read mask 0x0F hides the high bits of 0xF3 (which reads as 3).
    const Case cases[] = {
        {CompareFunction::Always, 9, true},       {CompareFunction::Never, 5, false},
        {CompareFunction::Less, 7, true},         {CompareFunction::Less, 5, false},
        {CompareFunction::LessEqual, 5, true},    {CompareFunction::Equal, 0x35, true},
        {CompareFunction::Equal, 4, false},       {CompareFunction::NotEqual, 4, true},
        {CompareFunction::GreaterEqual, 5, true}, {CompareFunction::Greater, 0xF3, true},
        {CompareFunction::Greater, 6, false},
    };
    for (const Case& c : cases) {
        StencilState state{5, 0x0F, 0xFF, c.compare, StencilOperation::Keep};
        EXPECT_EQ(state.Test(c.stored), c.passes)
            << "compare " << int(c.compare) << " stored " << int(c.stored);
    }
}

// The result takes its low four bits from the operation and the rest from the stored value.
// IncrementWrap on 0x3F gives 0x40, whose low nibble 0 joins the kept 3 as 0x30; Invert on 0x35
// gives 0xCA, and so 0x3A.
TEST(StencilState, UpdatesOnlyWriteMaskBits) {
    struct Case {
        StencilOperation operation;
        std::uint8_t stored, expected;
    };
    // Reference 0x5A, write mask 0x0F: the high nibble of the stored value always survives.
    const Case cases[] = {
        {StencilOperation::Keep, 0x37, 0x37},
        {StencilOperation::Zero, 0x37, 0x30},
        {StencilOperation::Replace, 0x37, 0x3A},
        {StencilOperation::IncrementSaturate, 0x3E, 0x3F},
        {StencilOperation::IncrementSaturate, 0xFF, 0xFF},
        {StencilOperation::DecrementSaturate, 0x00, 0x00},
        {StencilOperation::DecrementSaturate, 0x31, 0x30},
        {StencilOperation::Invert, 0x35, 0x3A},
        {StencilOperation::IncrementWrap, 0x3F, 0x30},
        {StencilOperation::DecrementWrap, 0x30, 0x3F},
    };
    for (const Case& c : cases) {
        StencilState state{0x5A, 0xFF, 0x0F, CompareFunction::Always, c.operation};
        EXPECT_EQ(state.Apply(c.stored), c.expected) << "operation " << int(c.operation);
    }
}

TEST(StencilState, OutsideMasksIsTheInvertedMaskState) {
    // Reference and read mask 2^d - 1, not-equal, keep, write mask 0.
    constexpr StencilState outside = StencilState::OutsideMasks(3);
    // Being static assertions, these fail the build rather than the run, and they also require
    // OutsideMasks to stay usable in constant expressions.
    static_assert(outside.reference == 7 && outside.readMask == 7 && outside.writeMask == 0);
    static_assert(outside.compare == CompareFunction::NotEqual);
    static_assert(outside.pass == StencilOperation::Keep);
}

// With colour writes off, the white is not seen; the rectangle matters only for the stencil values
// it changes.
DrawItem MaskItem(Mesh& mesh, engine::Rect rect, StencilState stencil) {
    DrawItem item = RectItem(mesh, rect, kWhite);
    item.stencil = stencil;
    item.colorMask = engine::kColorWriteNone;
    return item;
}

// The rectangle covers the whole target in these tests, so the stencil alone decides which pixels
// show the colour.
DrawItem ContentItem(Mesh& mesh, Color32 color, StencilState stencil) {
    DrawItem item = RectItem(mesh, {0, 0, 20, 20}, color);
    item.stencil = stencil;
    return item;
}

TEST(StencilMasks, ContentDrawsInsideAMaskAndItsInverseOutside) {
    SoftwareRasterizer raster(20, 20);
    raster.Clear(nullptr, Color::Black());
    // The meshes are declared before the list and so outlive it. Each item has its own, because
    // nothing is drawn until the list is submitted.
    Mesh mask, inside, outside;
    engine::DrawList list;
    // Stores 1 in the rectangle and leaves 0 elsewhere. The green item then passes where the value
    // is 1 and the red one where it is not, so together they cover the target without overlapping.
    list.Add(MaskItem(mask, {5, 5, 10, 10}, StencilState::PushMask(1)));
    list.Add(ContentItem(inside, kGreen, StencilState::InsideMasks(1)));
    list.Add(ContentItem(outside, kRed, StencilState::OutsideMasks(1)));
    raster.Submit(list);
    render_test::KeepPicture(raster.FrameBuffer(), "stencil_mask");

    const auto& frame = raster.FrameBuffer();
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            bool in = x >= 5 && x < 15 && y >= 5 && y < 15;
            ASSERT_EQ(frame.GetPixel(x, y), in ? kGreen : kRed) << x << ", " << y;
        }
    }
    // The mask wrote stencil only (no colour): 100 + 100 content + 300 inverse pixels.
    EXPECT_EQ(raster.PixelsDrawn(), 100u + 100u + 300u);
}

TEST(StencilMasks, NestedMasksIntersectAndPopInReverseOrder) {
    SoftwareRasterizer raster(20, 20);
    raster.Clear(nullptr, Color::Black());
    const engine::Rect outer{2, 2, 10, 16};  // x 2..12
    const engine::Rect inner{8, 6, 10, 6};   // x 8..18, partly outside the outer mask
    Mesh outerMesh, innerMesh, content;
    // Taken once and read after each draw, so FrameBuffer must hand out the live buffer, not a
    // copy.
    const auto& frame = raster.FrameBuffer();
    // Stencil values are stored row by row, 20 to a row.
    auto stencilAt = [&](int x, int y) { return frame.StencilValues()[size_t(y * 20 + x)]; };

    // Draw is used instead of a list because the stencil is inspected between steps; it also lets
    // one mesh serve several items in turn.
    raster.Draw(MaskItem(outerMesh, outer, StencilState::PushMask(1)));
    // The second push needs the first mask's bit to be there already. At (10, 8) the value goes
    // from 1 to 3, while at (15, 8), outside the outer mask, it stays 0.
    raster.Draw(MaskItem(innerMesh, inner, StencilState::PushMask(2)));
    raster.Draw(ContentItem(content, kBlue, StencilState::InsideMasks(2)));
    EXPECT_EQ(frame.GetPixel(10, 8), kBlue);   // in both
    EXPECT_EQ(frame.GetPixel(15, 8), kBlack);  // in the inner one only
    EXPECT_EQ(frame.GetPixel(4, 4), kBlack);   // in the outer one only
    EXPECT_EQ(stencilAt(10, 8), 3);
    EXPECT_EQ(stencilAt(15, 8), 0);  // the inner mask writes only inside the outer one
    EXPECT_EQ(stencilAt(4, 4), 1);
    render_test::KeepPicture(frame, "stencil_nested");

    // Popping the inner mask leaves the outer one as it was.
    raster.Draw(MaskItem(innerMesh, inner, StencilState::PopMask(2)));
    EXPECT_EQ(stencilAt(10, 8), 1);
    EXPECT_EQ(stencilAt(4, 4), 1);
    // With depth 1 the content fills the whole outer mask again, so the blue at (10, 8) is
    // overdrawn, while the part of the inner rectangle beyond x 12 stays black.
    raster.Draw(ContentItem(content, kGreen, StencilState::InsideMasks(1)));
    EXPECT_EQ(frame.GetPixel(10, 8), kGreen);
    EXPECT_EQ(frame.GetPixel(4, 4), kGreen);
    EXPECT_EQ(frame.GetPixel(15, 8), kBlack);
    EXPECT_EQ(frame.GetPixel(15, 15), kBlack);

    raster.Draw(MaskItem(outerMesh, outer, StencilState::PopMask(1)));
    // Looks at the whole buffer rather than a few probes, so a bit left behind anywhere by an
    // unbalanced push and pop is found.
    for (std::uint8_t value : frame.StencilValues()) {
        ASSERT_EQ(value, 0);
    }
}

// The mask covers the whole target, so without a reset the content would pass and turn the pixel
// green. Black shows that the stored 1 went back to 0.
TEST(StencilMasks, ClearingResetsTheStencil) {
    SoftwareRasterizer raster(4, 4);
    Mesh mask, content;
    raster.Draw(MaskItem(mask, {0, 0, 4, 4}, StencilState::PushMask(1)));
    raster.Clear(nullptr, Color::Black());
    raster.Draw(ContentItem(content, kGreen, StencilState::InsideMasks(1)));
    EXPECT_EQ(raster.FrameBuffer().GetPixel(1, 1), kBlack);
}

}  // namespace
