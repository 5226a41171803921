#pragma once

#include "engine/ui/graphic.h"

namespace Tessel {

// A run of a text's triangle stream: `length` characters of six entries each from
// `startVertexIndex` on.
class Line {
  public:
    Line(int startVertexIndex, int length)
        : _startVertexIndex(startVertexIndex),
          _endVertexIndex(startVertexIndex + 6 * length - 1),
          _vertexCount(6 * length) {}

    int StartVertexIndex() const { return _startVertexIndex; }
    // The last entry, inclusive.
    int EndVertexIndex() const { return _endVertexIndex; }
    int VertexCount() const { return _vertexCount; }

  private:
    int _startVertexIndex;
    int _endVertexIndex;
    int _vertexCount;
};

// Letter spacing for the text on its object: the k-th character of each line of the assigned
// text (lines end at line breaks) moves right by k * _textSpacing units, so the first character
// of every line stays where it was; alignment is not recomputed. It works on the text's own
// mesh of one quad per character and should come before effects that copy the mesh (shadow,
// outline). Entries past the end of the mesh (a truncated text) are left alone.
class TextSpacing : public engine::MeshModifier {
  public:
    float _textSpacing = 1;

    void ModifyMesh(engine::MeshBuilder& builder) override;
};

}  // namespace Tessel
