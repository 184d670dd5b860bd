#pragma once
// Builders of the data documents the plug-in sends to its page, and the
// compact writer they all go through. Each builder only builds; the senders
// of the plug-in class push the dumped text with its tag (MessageTags.h).
//
// Numbers: whole numbers stay integers; 32-bit floats are widened to double
// before they are stored, so 0.1f is written 0.10000000149011612; doubles are
// written in their shortest exact form; a value that is not finite is
// written null.
#include "HeadphoneTable.h"
#include "ModelRecords.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vzdoc
{

// Dumps compactly (no whitespace, keys in ascending byte order, non-ASCII
// kept as UTF-8). Text that is not valid UTF-8 makes the dump fail: then
// `out` is emptied and false is returned; nothing is thrown. [any thread]
bool DumpCompact(const nlohmann::json& document, std::string& out);

// Plug-in information (tag -2).
nlohmann::json MakePlugInfo(int dark);

// Room geometry (tag 1): sizes in whole centimetres from the simple room,
// distances in centimetres from the plug-in's room positions. The key
// "lenght" is what the page reads.
struct RoomGeometry
{
  int widthCm = 0;
  int depthCm = 0;
  int speakerSideCm = 0;
  double spkMaxWallCm = 0.0;
  double spkDstWallCm = 0.0;
  double lstMinWallCm = 0.0;
  double lstMaxWallCm = 0.0;
  double lstDstWallCm = 0.0;
};
nlohmann::json MakeRoomGeometry(const RoomGeometry& geometry);

// Room preset list (tag 13).
nlohmann::json MakeRoomPresetList(const std::vector<std::string>& names, const std::string& selected,
                                  const std::string& defaultPreset);

// One filter point as the lists write it.
nlohmann::json MakeFilterPoint(const EqPoint& point);

// Headphone list (tags 8 and 2): every row of `table` in order, the selected
// model's name and, when `withDefault`, the default headphone of the
// preferences. [any thread; holds the table's shared lock while it copies]
nlohmann::json MakeHeadphoneList(const HeadphoneTable& table, const std::string& selected,
                                 const std::string& defaultHeadphone, bool withDefault = true);

// Speaker list (tag 7): brand and model of every built-in speaker.
nlohmann::json MakeSpeakerList(const std::string& selected);

// Byte ranges [offset, offset + length) that cut `totalBytes` into pieces of
// at most `pieceBytes` (the last one shorter); none for an empty text.
std::vector<std::pair<size_t, size_t>> SplitIntoPieces(size_t totalBytes, size_t pieceBytes);

} // namespace vzdoc
