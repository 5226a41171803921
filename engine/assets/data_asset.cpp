/*
 * Turns a data asset into JSON text and back. Serialize writes the class name under "class" and
 * the value under "data"; Deserialize refuses any other key and puts the asset's name in front of
 * its own messages.
 */
#include "engine/assets/data_asset.h"

#include "engine/core/errors.h"

namespace engine {

DataAsset::DataAsset(std::string name, std::string className, Json data)
    : Object(std::move(name)), m_className(std::move(className)), m_data(std::move(data)) {}

std::string DataAsset::Serialize() const {
    Json json = Json::object();
    json["class"] = m_className;
    json["data"] = m_data;
    return json.dump();
}

std::shared_ptr<DataAsset> DataAsset::Deserialize(std::string name, std::string_view text) {
    std::string what = "data asset '" + name + "'";
    Json json = ParseJson(text, what);
    RequireObject(json, what);
    for (const auto& [key, value] : json.items()) {
        if (key != "class" && key != "data") {
            throw FormatError(what + ": unknown key '" + key + "'");
        }
    }
    std::string className;
    try {
        className = ReadString(json, "class");
    } catch (const FormatError& error) {
        throw FormatError(what + ": " + error.what());
    }
    // "data" may be left out: {"class": "A"} gives an asset whose data is JSON null.
    auto data = json.find("data");
    return std::make_shared<DataAsset>(std::move(name), std::move(className),
                                       data == json.end() ? Json() : std::move(*data));
}

}  // namespace engine
