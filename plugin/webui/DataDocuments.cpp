/*
 * Builds the JSON documents sent to the page from plug-in data, and dumps them through one strict
 * compact writer. Each builder makes a fresh object and returns it without dumping. DumpCompact
 * turns the result into text, and SplitIntoPieces gives the byte ranges for sending a long text in
 * parts.
 */
#include "DataDocuments.h"

#include "SpeakerTable.h"

namespace vzdoc
{

bool DumpCompact(const nlohmann::json& document, std::string& out)
{
  try
  {
    // The strict handler throws nlohmann::json::type_error on invalid UTF-8. The catch turns that
    // into false with an empty `out`.
    out = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return true;
  }
  catch (const std::exception&)
  {
    out.clear();
    return false;
  }
}

nlohmann::json MakePlugInfo(int dark)
{
  nlohmann::json doc = nlohmann::json::object();
  doc["buildDate"] = __DATE__;
  doc["copyright"] = "Copyright (c) 2026 Razoda. All rights reserved.";
  // `dark` is the only value the caller supplies; every other field is fixed.
  doc["dark"] = dark;
  doc["height"] = 600;
  doc["manufacturer"] = "Razoda";
  doc["name"] = "VirizuZividiz2";
  doc["version"] = "2.0.5";
  doc["width"] = 800;
  return doc;
}

nlohmann::json MakeRoomGeometry(const RoomGeometry& g)
{
  nlohmann::json doc = nlohmann::json::object();
  doc["width"] = g.widthCm;
  doc["lenght"] = g.depthCm;
  // spkMinWall is always 1.0, whatever the geometry holds.
  doc["spkMinWall"] = 1.0;
  doc["spkMaxWall"] = g.spkMaxWallCm;
  doc["spkDstWall"] = g.spkDstWallCm;
  doc["spkDstSide"] = g.speakerSideCm;
  doc["lstMinWall"] = g.lstMinWallCm;
  doc["lstMaxWall"] = g.lstMaxWallCm;
  doc["lstDstWall"] = g.lstDstWallCm;
  return doc;
}

nlohmann::json MakeRoomPresetList(const std::vector<std::string>& names, const std::string& selected,
                                  const std::string& defaultPreset)
{
  nlohmann::json doc = nlohmann::json::object();
  doc["default"] = defaultPreset;
  doc["presets"] = names;
  doc["selected"] = selected;
  return doc;
}

nlohmann::json MakeFilterPoint(const EqPoint& p)
{
  nlohmann::json f = nlohmann::json::object();
  f["enabled"] = p.enabled;
  f["freq"] = p.freq;
  // The float is widened before storing, so the written number is the float's exact value in
  // double form.
  f["gain"] = static_cast<double>(p.gain);
  f["q"] = static_cast<double>(p.q);
  f["type"] = p.type;
  return f;
}

nlohmann::json MakeHeadphoneList(const HeadphoneTable& table, const std::string& selected,
                                 const std::string& defaultHeadphone, bool withDefault)
{
  nlohmann::json models = nlohmann::json::array();
  // The row index is not used. Rows are appended in the order ForEach visits them.
  table.ForEach(
      [&models](int, const HeadphoneModel& m)
      {
        nlohmann::json filters = nlohmann::json::array();
        for (const EqPoint& p : m.filters)
          filters.push_back(MakeFilterPoint(p));
        nlohmann::json entry = nlohmann::json::object();
        entry["brand"] = m.brand;
        entry["filters"] = std::move(filters);
        entry["image"] = m.image;
        entry["model"] = m.model;
        entry["preamp"] = static_cast<double>(m.preamp);
        models.push_back(std::move(entry));
      });
  nlohmann::json doc = nlohmann::json::object();
  // With `withDefault` false, the "default" key is left out altogether rather than written empty.
  if (withDefault)
    doc["default"] = defaultHeadphone;
  doc["models"] = std::move(models);
  doc["selected"] = selected;
  return doc;
}

nlohmann::json MakeSpeakerList(const std::string& selected)
{
  nlohmann::json models = nlohmann::json::array();
  for (const SpeakerModel& s : gSpeakerModels)
    models.push_back({{"brand", s.brand}, {"model", s.model}});
  nlohmann::json doc = nlohmann::json::object();
  doc["models"] = std::move(models);
  doc["selected"] = selected;
  return doc;
}

std::vector<std::pair<size_t, size_t>> SplitIntoPieces(size_t totalBytes, size_t pieceBytes)
{
  std::vector<std::pair<size_t, size_t>> pieces;
  // A piece size of 0 gives no pieces; without this guard the loop below would never advance.
  if (pieceBytes == 0)
    return pieces;
  // For example, 10 bytes in pieces of 4 gives (0, 4), (4, 4) and (8, 2). Zero bytes gives none.
  for (size_t offset = 0; offset < totalBytes; offset += pieceBytes)
    pieces.emplace_back(offset, std::min(pieceBytes, totalBytes - offset));
  return pieces;
}

} // namespace vzdoc
