#pragma once

#include <string>
#include <vector>

#include "engine/assets/texture2d.h"

// Probes of frames the shell drew at 1280 x 720. Rows count from the bottom of the frame, as in
// the canvas.
namespace tessel_test {

struct Probe {
    const char* what;
    int x, y;
    engine::Color32 expected;
};

// Each probe opaque and within 3 of its colour in every channel.
void ExpectProbes(const engine::Texture2D& frame, const std::vector<Probe>& probes,
                  const std::string& label);

// How much of the sample game's loading bar is filled, 0 to 1, read along the middle row of its
// upper layer.
double LoadingBarFill(const engine::Texture2D& frame);

// The sample game's loading panel with both pictures drawn in their frames: each picture shows the
// same colour at its left and at its right edge (no dark strip down one side), and that colour is
// neither its frame's nor the panel's; the frame's own left edge is the panel's.
void ExpectLoadingPictures(const engine::Texture2D& frame, const std::string& label);

}  // namespace tessel_test
