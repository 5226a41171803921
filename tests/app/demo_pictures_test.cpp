// The sample game's loading pictures as files: each fills its whole width.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/texture2d.h"
#include "engine/render/png_file.h"

namespace {

TEST(DemoPictures, EveryLoadingPictureShowsItsColourAtBothSides) {
    for (int number = 1; number <= 36; ++number) {
        const std::string path = std::string(TESSEL_DEMO_DIR) + "/Resources/res_cn/loading_des" +
                                 std::to_string(number) + ".png";
        auto picture = engine::ReadPngFile(path);
        // Each row begins and ends on the picture's background: no strip down one side.
        for (int y = 0; y < picture->Height(); ++y) {
            engine::Color32 left = picture->GetPixel(0, y);
            engine::Color32 right = picture->GetPixel(picture->Width() - 1, y);
            ASSERT_TRUE(left.r == right.r && left.g == right.g && left.b == right.b)
                << path << " row " << y << ": " << int(left.r) << "," << int(left.g) << ","
                << int(left.b) << " at the left, " << int(right.r) << "," << int(right.g) << ","
                << int(right.b) << " at the right";
        }
    }
}

}  // namespace
