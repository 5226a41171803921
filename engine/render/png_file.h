#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/texture2d.h"

namespace engine {

// Writes a texture (a render texture or the frame buffer included) to a PNG file, top row first
// as images are viewed. Throws IoError when the file cannot be written.
void WritePngFile(const Texture2D& texture, const std::filesystem::path& path);

// Reads a PNG file into a texture named after the file's stem. Throws IoError for a file that
// cannot be read and FormatError for one that is not a PNG.
std::shared_ptr<Texture2D> ReadPngFile(const std::filesystem::path& path);

}  // namespace engine
