#pragma once

#include <cstdint>

namespace engine {

// How the reference value is compared with the stored stencil value:
// `(reference & readMask) <op> (stored & readMask)`. `Less` passes where the reference is less
// than what is stored.
enum class CompareFunction : std::uint8_t {
    Always,
    Never,
    Less,
    LessEqual,
    Equal,
    NotEqual,
    GreaterEqual,
    Greater,
};

// What happens to the stored value where the test passes; only bits in the write mask change.
enum class StencilOperation : std::uint8_t {
    Keep,
    Zero,
    Replace,
    IncrementSaturate,
    DecrementSaturate,
    Invert,
    IncrementWrap,
    DecrementWrap,
};

// An 8-bit stencil test and update. Pixels failing the test are not drawn and leave the stored
// value alone. The default state tests nothing and writes nothing.
//
// UI masks nest by bits: a mask at depth d (1 for the outermost) owns bit d - 1. The helpers
// below give the three states a mask needs; see docs/rendering.md.
struct StencilState {
    std::uint8_t reference = 0;
    std::uint8_t readMask = 0xFF;
    std::uint8_t writeMask = 0xFF;
    CompareFunction compare = CompareFunction::Always;
    StencilOperation pass = StencilOperation::Keep;

    constexpr bool operator==(const StencilState&) const = default;

    // Whether the state can reject a pixel or change the buffer (a target without either needs no
    // stencil buffer at all).
    constexpr bool IsActive() const {
        return compare != CompareFunction::Always || (pass != StencilOperation::Keep && writeMask);
    }

    constexpr bool Test(std::uint8_t stored) const {
        int a = reference & readMask;
        int b = stored & readMask;
        switch (compare) {
            case CompareFunction::Always:
                return true;
            case CompareFunction::Never:
                return false;
            case CompareFunction::Less:
                return a < b;
            case CompareFunction::LessEqual:
                return a <= b;
            case CompareFunction::Equal:
                return a == b;
            case CompareFunction::NotEqual:
                return a != b;
            case CompareFunction::GreaterEqual:
                return a >= b;
            case CompareFunction::Greater:
                return a > b;
        }
        return false;
    }

    constexpr std::uint8_t Apply(std::uint8_t stored) const {
        int value = stored;
        switch (pass) {
            case StencilOperation::Keep:
                return stored;
            case StencilOperation::Zero:
                value = 0;
                break;
            case StencilOperation::Replace:
                value = reference;
                break;
            case StencilOperation::IncrementSaturate:
                value = stored == 255 ? 255 : stored + 1;
                break;
            case StencilOperation::DecrementSaturate:
                value = stored == 0 ? 0 : stored - 1;
                break;
            case StencilOperation::Invert:
                value = ~stored;
                break;
            case StencilOperation::IncrementWrap:
                value = stored + 1;
                break;
            case StencilOperation::DecrementWrap:
                value = stored - 1;
                break;
        }
        return static_cast<std::uint8_t>((stored & ~writeMask) | (value & writeMask));
    }

    // Bits of all masks from the outermost down to depth `depth` (1..8).
    static constexpr std::uint8_t DepthBits(int depth) {
        return static_cast<std::uint8_t>((1u << depth) - 1u);
    }

    // Draws the mask at `depth`: inside every enclosing mask, sets its own bit.
    static constexpr StencilState PushMask(int depth) {
        auto own = static_cast<std::uint8_t>(1u << (depth - 1));
        return {DepthBits(depth), DepthBits(depth - 1), own, CompareFunction::Equal,
                StencilOperation::Replace};
    }
    // Content inside the masks down to `depth`: drawn only where all their bits are set.
    static constexpr StencilState InsideMasks(int depth) {
        return {DepthBits(depth), DepthBits(depth), 0, CompareFunction::Equal,
                StencilOperation::Keep};
    }
    // Content at `depth` drawn only where the masks down to `depth` did not all write (the
    // inverse of InsideMasks).
    static constexpr StencilState OutsideMasks(int depth) {
        return {DepthBits(depth), DepthBits(depth), 0, CompareFunction::NotEqual,
                StencilOperation::Keep};
    }
    // Redraws the mask at `depth` with the same mesh to clear its own bit again.
    static constexpr StencilState PopMask(int depth) {
        auto own = static_cast<std::uint8_t>(1u << (depth - 1));
        return {DepthBits(depth), DepthBits(depth), own, CompareFunction::Equal,
                StencilOperation::Zero};
    }
};

}  // namespace engine
