#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture2d.h"
#include "engine/render/png_file.h"

namespace ui_test {

struct Probe {
    int x, y;
    engine::Color32 expected;
};

inline std::string Describe(engine::Color32 c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// Filtered samples may round a step either way.
inline void ExpectProbes(const engine::Texture2D& picture, const std::vector<Probe>& probes,
                         const std::string& label) {
    for (const Probe& p : probes) {
        engine::Color32 seen = picture.GetPixel(p.x, p.y);
        bool near = std::abs(seen.r - p.expected.r) <= 2 && std::abs(seen.g - p.expected.g) <= 2 &&
                    std::abs(seen.b - p.expected.b) <= 2 && std::abs(seen.a - p.expected.a) <= 2;
        EXPECT_TRUE(near) << label << " at " << p.x << "," << p.y << ": " << Describe(seen)
                          << " instead of " << Describe(p.expected);
    }
}

// Writes the frame as `name`.png into `folder`, reads the file back and checks the probes on
// what was read. When TESSEL_KEEP_PICTURES names a folder, the picture is written there too, for
// looking at.
inline void ExpectPicture(const engine::Texture2D& frame, const std::string& folder,
                          const std::string& name, const std::vector<Probe>& probes) {
    std::filesystem::path file = std::filesystem::path(folder) / (name + ".png");
    engine::WritePngFile(frame, file);
    if (const char* keep = std::getenv("TESSEL_KEEP_PICTURES")) {
        std::filesystem::create_directories(keep);
        engine::WritePngFile(frame, std::filesystem::path(keep) / (name + ".png"));
    }
    std::shared_ptr<engine::Texture2D> read = engine::ReadPngFile(file);
    ASSERT_EQ(read->Width(), frame.Width()) << name;
    ASSERT_EQ(read->Height(), frame.Height()) << name;
    ExpectProbes(*read, probes, name);
}

}  // namespace ui_test
