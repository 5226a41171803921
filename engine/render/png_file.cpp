/*
 * Moves textures to and from PNG files by passing the whole encoded image through memory.
 */
#include "engine/render/png_file.h"

#include <fstream>
#include <iterator>

#include "engine/core/errors.h"

namespace engine {

void WritePngFile(const Texture2D& texture, const std::filesystem::path& path) {
    // Encoding comes before the open, which truncates, so an exception here leaves an existing
    // file untouched.
    std::string png = texture.EncodeToPng();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes buffered bytes, so the single check below catches a failed open, write or
    // flush.
    out.close();
    if (!out) {
        throw IoError("cannot write the PNG file " + path.string());
    }
}

std::shared_ptr<Texture2D> ReadPngFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw IoError("cannot open the PNG file " + path.string());
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw IoError("cannot read the PNG file " + path.string());
    }
    return Texture2D::DecodePng(path.stem().string(), bytes);
}

}  // namespace engine
