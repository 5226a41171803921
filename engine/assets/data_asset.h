#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/json_values.h"
#include "engine/core/object.h"

namespace engine {

// Named, serialisable data: a class name saying what the data is for ("AlphaAtlasManager") and a
// JSON value holding it. The class that uses the data reads its fields from `Data()` after
// loading and writes them back before saving.
class DataAsset : public Object {
  public:
    DataAsset(std::string name, std::string className, Json data);

    const std::string& ClassName() const { return m_className; }
    const Json& Data() const { return m_data; }
    Json& Data() { return m_data; }

    // {"class": "AlphaAtlasManager", "data": {...}}
    std::string Serialize() const;
    // Throws FormatError for text of another shape.
    static std::shared_ptr<DataAsset> Deserialize(std::string name, std::string_view json);

  private:
    std::string m_className;
    Json m_data;
};

}  // namespace engine
