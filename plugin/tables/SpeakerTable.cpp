/*
 * Holds the built-in speaker rows as constant data and turns them, once at load, into the global
 * table of SpeakerModel records that the lookups below read. BuildSpeakerModels copies the rows of
 * kSpeakerRows in array order, so a row's place in the array becomes its speaker index, and
 * registers FreeSpeakerModels with std::atexit to empty the table at the end. The three lookups
 * only read gSpeakerModels: an index check, an exact full-name search, and a search by typed name
 * whose case rules belong to FindTypedName. After FreeSpeakerModels has run they see an empty
 * table, so indexes fail and searches give -1.
 */
#include "SpeakerTable.h"

#include "AsciiCase.h"

#include <cstdlib>

namespace
{
// One built-in speaker row as constant data: brand, model, preamp (dB) and
// twelve points {enabled, type, Hz, dB, Q}. Filters are deliberately kept in
// the measured order and never merged: filter k drives band k, and repeated
// or out-of-order filters (two equal low shelves, a high shelf at 20 Hz) act
// exactly as listed.
struct SpeakerRowData
{
  // Literal text of static storage; the SpeakerModel constructor turns each into its own
  // std::string, so no record points into this array.
  const char* brand;
  const char* model;
  float preamp;
  // Copied whole into the record; each entry's second value is an EqPointType (0 low shelf, 1
  // peak, 2 high shelf), kept as written.
  SpeakerFilters filters;
};

// clang-format off
const SpeakerRowData kSpeakerRows[kBuiltInSpeakerCount] = {
  {"Adam", "A7X", -1.83f,
     {{
      {true, 0, 38, -17.8f, 0.97f},
      {true, 1, 36, -9.5f, 1.14f},
      {true, 1, 59, -2.9f, 1.8f},
      {true, 1, 94, 4.8f, 1.9f},
      {true, 1, 164, 1.1f, 1.89f},
      {true, 1, 245, -1.7f, 3.34f},
      {true, 1, 516, -1.4f, 3.48f},
      {true, 1, 1041, -3.2f, 6.0f},
      {true, 1, 1281, 2.1f, 4.6f},
      {true, 1, 3484, -2.1f, 1.65f},
      {true, 1, 10000, 1.8f, 1.49f},
      {true, 2, 5274, -0.4f, 0.68f},
     }}},
  {"Adam", "T5V", -2.21f,
     {{
      {true, 0, 39, -20.0f, 0.7f},
      {true, 1, 20, -7.1f, 5.94f},
      {true, 1, 24, 3.4f, 5.76f},
      {true, 1, 24, -19.9f, 2.97f},
      {true, 1, 29, -9.5f, 3.37f},
      {true, 1, 35, -2.8f, 4.63f},
      {true, 1, 55, 6.2f, 1.03f},
      {true, 1, 85, 1.1f, 1.14f},
      {true, 1, 1263, -0.8f, 3.73f},
      {true, 1, 3291, -2.8f, 2.73f},
      {true, 1, 7006, 1.8f, 1.61f},
      {true, 2, 9232, -2.1f, 0.7f},
     }}},
  {"Amazon", "Echo 4gen", -0.92f,
     {{
      {true, 0, 39, -11.4f, 0.89f},
      {true, 1, 22, -4.7f, 5.6f},
      {true, 1, 27, -3.5f, 3.62f},
      {true, 1, 41, -8.2f, 5.17f},
      {true, 1, 44, 4.1f, 4.67f},
      {true, 1, 105, -3.8f, 5.31f},
      {true, 1, 166, 8.5f, 1.81f},
      {true, 1, 222, 3.2f, 5.79f},
      {true, 1, 2012, -3.5f, 5.31f},
      {true, 1, 4523, -4.5f, 1.36f},
      {true, 1, 6590, 3.4f, 3.53f},
      {true, 2, 8681, -9.9f, 0.57f},
     }}},
  {"Amazon", "Echo Dot 4gen", -2.01f,
     {{
      {true, 0, 44, -20.0f, 0.69f},
      {true, 0, 57, -20.0f, 0.69f},
      {true, 1, 48, -18.0f, 1.89f},
      {true, 1, 49, 3.2f, 6.0f},
      {true, 1, 87, -7.4f, 1.97f},
      {true, 1, 127, -11.7f, 2.37f},
      {true, 1, 144, 9.0f, 2.18f},
      {true, 1, 242, 4.5f, 0.99f},
      {true, 1, 1050, 2.1f, 0.81f},
      {true, 1, 3636, -3.0f, 2.74f},
      {true, 1, 6180, 3.2f, 2.45f},
      {true, 2, 5592, -3.6f, 0.75f},
     }}},
  {"Amazon", "Echo Studio", -0.67f,
     {{
      {true, 0, 41, -10.0f, 0.86f},
      {true, 1, 21, -4.4f, 5.98f},
      {true, 1, 39, -7.5f, 3.13f},
      {true, 1, 48, -4.3f, 4.97f},
      {true, 1, 61, 6.9f, 2.64f},
      {true, 1, 72, 3.5f, 6.0f},
      {true, 1, 104, -6.8f, 1.68f},
      {true, 1, 154, 1.9f, 4.23f},
      {true, 1, 164, 4.8f, 2.06f},
      {true, 1, 1155, 3.0f, 1.29f},
      {true, 1, 2522, 3.2f, 3.79f},
      {true, 2, 4000, -4.6f, 0.2f},
     }}},
  {"Amphion", "ONE18", -2.07f,
     {{
      {true, 0, 30, -14.1f, 1.64f},
      {true, 0, 61, -6.6f, 0.92f},
      {true, 1, 20, 0.9f, 2.84f},
      {true, 1, 31, 5.8f, 3.41f},
      {true, 1, 329, 0.6f, 2.66f},
      {true, 1, 531, 1.8f, 3.51f},
      {true, 1, 602, 2.1f, 3.64f},
      {true, 1, 801, -2.2f, 3.23f},
      {true, 1, 2494, -2.4f, 4.27f},
      {true, 1, 4374, -1.6f, 6.0f},
      {true, 1, 5000, 1.0f, 1.0f},
      {true, 1, 8566, -1.5f, 4.29f},
     }}},
  {"Apple", "Homepod 2nd generation", -0.59f,
     {{
      {true, 0, 40, -8.1f, 1.14f},
      {true, 1, 55, 3.9f, 4.88f},
      {true, 1, 63, -2.2f, 5.95f},
      {true, 1, 81, -4.4f, 5.93f},
      {true, 1, 106, 2.5f, 6.0f},
      {true, 1, 151, 3.1f, 5.97f},
      {true, 1, 534, -1.4f, 3.56f},
      {true, 1, 688, -3.0f, 4.82f},
      {true, 1, 1639, 3.4f, 5.68f},
      {true, 1, 1961, -1.7f, 6.0f},
      {true, 1, 3299, -4.9f, 4.07f},
      {true, 1, 9796, -1.4f, 2.0f},
     }}},
  {"Apple", "Homepod Mini", -0.57f,
     {{
      {true, 0, 57, -12.9f, 0.72f},
      {true, 1, 36, -2.7f, 2.27f},
      {true, 1, 54, -8.1f, 2.48f},
      {true, 1, 69, 5.3f, 3.69f},
      {true, 1, 112, -7.2f, 3.54f},
      {true, 1, 166, 6.5f, 1.79f},
      {true, 1, 412, 3.7f, 3.14f},
      {true, 1, 1338, 3.4f, 2.37f},
      {true, 1, 1902, -2.7f, 5.59f},
      {true, 1, 3542, -3.5f, 2.2f},
      {true, 1, 6015, 3.1f, 2.76f},
      {true, 2, 5000, -6.1f, 0.75f},
     }}},
  {"Apple", "iPhone14 pro", -10.78f,
     {{
      {true, 0, 38, -7.5f, 0.64f},
      {true, 0, 38, -20.0f, 0.63f},
      {true, 1, 54, 3.8f, 1.5f},
      {true, 1, 93, -7.1f, 2.07f},
      {true, 1, 217, 8.6f, 1.43f},
      {true, 1, 458, -20.0f, 0.98f},
      {true, 1, 897, -8.1f, 2.38f},
      {true, 1, 1473, 5.1f, 2.08f},
      {true, 1, 2494, 13.5f, 0.96f},
      {true, 1, 3677, -3.4f, 3.0f},
      {true, 1, 6928, 2.8f, 3.43f},
      {true, 1, 8468, 10.5f, 1.57f},
     }}},
  {"Atc", "SCM25", -2.1f,
     {{
      {true, 0, 37, -18.8f, 0.7f},
      {true, 1, 57, 9.2f, 0.75f},
      {true, 1, 418, 1.6f, 2.03f},
      {true, 1, 436, -0.1f, 4.44f},
      {true, 1, 802, -1.6f, 2.39f},
      {true, 1, 853, 0.5f, 3.38f},
      {true, 1, 1810, -1.0f, 5.61f},
      {true, 1, 1867, -1.7f, 0.46f},
      {true, 1, 3573, 1.2f, 5.17f},
      {true, 1, 4148, 1.2f, 4.84f},
      {true, 1, 4793, -3.5f, 5.98f},
      {true, 2, 6300, 3.1f, 0.66f},
     }}},
  {"Avantone", "Pro mixcube", -3.06f,
     {{
      {true, 0, 45, -20.0f, 0.7f},
      {true, 0, 45, -20.0f, 0.7f},
      {true, 1, 23, -8.1f, 3.04f},
      {true, 1, 48, -5.3f, 0.8f},
      {true, 1, 362, 4.4f, 1.05f},
      {true, 1, 925, 2.5f, 2.76f},
      {true, 1, 1817, 13.7f, 0.61f},
      {true, 1, 4018, -4.6f, 1.72f},
      {true, 1, 5827, 3.8f, 4.96f},
      {true, 1, 8123, 7.8f, 0.93f},
      {true, 2, 20, -6.4f, 0.7f},
      {true, 2, 4392, -3.1f, 0.4f},
     }}},
  {"Bowers & Wilkins", "B801", -1.69f,
     {{
      {true, 1, 34, -2.0f, 1.73f},
      {true, 1, 65, 2.8f, 1.58f},
      {true, 1, 97, 1.0f, 2.26f},
      {true, 1, 135, -0.8f, 4.29f},
      {true, 1, 177, -2.4f, 1.6f},
      {true, 1, 217, -1.0f, 3.03f},
      {true, 1, 288, 1.4f, 1.77f},
      {true, 1, 714, 1.7f, 3.25f},
      {true, 1, 2610, -1.1f, 1.76f},
      {true, 1, 3836, 0.9f, 4.78f},
      {true, 1, 6214, -1.3f, 5.99f},
      {true, 1, 10000, 2.0f, 1.08f},
     }}},
  {"Dynaudio", "BM15A", -1.58f,
     {{
      {true, 0, 37, -2.7f, 0.77f},
      {true, 0, 39, -8.0f, 0.67f},
      {true, 1, 20, -10.8f, 5.87f},
      {true, 1, 23, -2.9f, 5.98f},
      {true, 1, 40, 3.8f, 1.53f},
      {true, 1, 104, -1.2f, 1.14f},
      {true, 1, 208, 0.8f, 1.91f},
      {true, 1, 464, 1.3f, 4.02f},
      {true, 1, 3095, -3.5f, 2.84f},
      {true, 1, 4539, 3.2f, 2.72f},
      {true, 1, 13296, 0.3f, 1.0f},
      {true, 2, 2803, -0.2f, 0.7f},
     }}},
  {"Genelec", "1031A", -1.5f,
     {{
      {true, 0, 35, -8.2f, 2.05f},
      {true, 0, 44, -18.0f, 1.16f},
      {true, 1, 20, -4.2f, 5.63f},
      {true, 1, 23, 0.7f, 1.49f},
      {true, 1, 30, 6.3f, 2.94f},
      {true, 1, 83, -1.3f, 3.92f},
      {true, 1, 264, -0.5f, 3.1f},
      {true, 1, 385, -2.8f, 2.27f},
      {true, 1, 746, 1.2f, 3.49f},
      {true, 1, 1615, -1.4f, 1.07f},
      {true, 1, 2093, 1.1f, 3.51f},
      {true, 1, 7250, 1.1f, 0.91f},
     }}},
  {"Genelec", "8030C", -1.0f,
     {{
      {true, 0, 50, -18.0f, 0.7f},
      {true, 1, 50, 5.1f, 1.42f},
      {true, 1, 66, 2.2f, 1.18f},
      {true, 1, 225, 1.0f, 4.29f},
      {true, 1, 276, -0.5f, 2.09f},
      {true, 1, 585, -0.3f, 5.55f},
      {true, 1, 764, 0.2f, 5.35f},
      {true, 1, 1027, -0.3f, 2.83f},
      {true, 1, 1468, 0.2f, 5.03f},
      {true, 1, 2889, 0.7f, 2.98f},
      {true, 1, 3553, -0.2f, 5.0f},
      {true, 2, 6633, -0.3f, 0.72f},
     }}},
  {"Genelec", "8351B", -0.88f,
     {{
      {true, 0, 27, -9.2f, 0.7f},
      {true, 0, 29, -12.3f, 0.7f},
      {true, 0, 31, -20.0f, 0.7f},
      {true, 1, 35, 8.9f, 2.08f},
      {true, 1, 37, 2.6f, 2.27f},
      {true, 1, 91, -0.8f, 2.97f},
      {true, 1, 316, 0.4f, 1.41f},
      {true, 1, 1200, 0.8f, 2.54f},
      {true, 1, 2299, -1.6f, 5.99f},
      {true, 1, 8953, 1.4f, 1.52f},
      {true, 1, 9150, -0.3f, 2.73f},
      {true, 2, 10000, -3.4f, 0.61f},
     }}},
  {"JBL", "Flip 4", -0.12f,
     {{
      {true, 0, 63, -11.8f, 0.56f},
      {true, 1, 22, 3.2f, 5.57f},
      {true, 1, 25, -2.3f, 2.33f},
      {true, 1, 53, -7.9f, 1.91f},
      {true, 1, 75, 4.7f, 3.41f},
      {true, 1, 87, -5.3f, 2.61f},
      {true, 1, 122, -4.9f, 6.0f},
      {true, 1, 142, 3.3f, 3.89f},
      {true, 1, 213, 4.8f, 1.48f},
      {true, 1, 1069, 2.4f, 3.04f},
      {true, 1, 3054, -3.0f, 5.97f},
      {true, 1, 13138, -7.2f, 0.77f},
     }}},
  {"Neumann", "KH310", -0.7f,
     {{
      {true, 0, 32, -20.0f, 0.7f},
      {true, 1, 36, 4.2f, 3.16f},
      {true, 1, 45, 1.8f, 2.18f},
      {true, 1, 49, 1.8f, 2.14f},
      {true, 1, 391, 0.1f, 2.55f},
      {true, 1, 445, 0.2f, 2.68f},
      {true, 1, 1349, 0.8f, 4.3f},
      {true, 1, 1473, -0.4f, 5.37f},
      {true, 1, 2870, 0.5f, 2.03f},
      {true, 1, 3811, -0.5f, 6.0f},
      {true, 1, 4405, 0.9f, 4.4f},
      {true, 2, 10000, -1.9f, 0.4f},
     }}},
  {"Yamaha", "HS8", -1.82f,
     {{
      {true, 0, 40, -10.8f, 0.76f},
      {true, 1, 21, -5.7f, 5.77f},
      {true, 1, 25, -2.2f, 6.0f},
      {true, 1, 39, -3.3f, 4.43f},
      {true, 1, 63, -1.9f, 1.6f},
      {true, 1, 145, -1.6f, 2.95f},
      {true, 1, 219, 2.5f, 2.95f},
      {true, 1, 324, -1.6f, 4.2f},
      {true, 1, 440, 2.8f, 4.18f},
      {true, 1, 2381, -2.6f, 3.67f},
      {true, 1, 9510, 1.1f, 2.22f},
      {true, 2, 13731, -1.1f, 0.88f},
     }}},
  {"Yamaha", "NS10", -1.98f,
     {{
      {true, 0, 40, -20.0f, 1.14f},
      {true, 0, 76, -8.3f, 0.6f},
      {true, 1, 61, -1.9f, 3.62f},
      {true, 1, 288, 1.5f, 1.03f},
      {true, 1, 462, -1.3f, 3.0f},
      {true, 1, 812, 2.5f, 0.83f},
      {true, 1, 1728, 7.5f, 1.19f},
      {true, 1, 1986, -2.4f, 1.76f},
      {true, 1, 4853, 2.3f, 4.45f},
      {true, 1, 5061, 1.4f, 5.02f},
      {true, 1, 10000, 4.1f, 0.92f},
      {true, 2, 20, -3.0f, 0.21f},
     }}},
};
// clang-format on
} // namespace

// The rows are built in a local vector and swapped in only when all of them exist, so an
// allocation that throws part-way leaves gSpeakerModels as it was and the exception leaves this
// function.
void BuildSpeakerModels()
{
  std::vector<SpeakerModel> rows;
  // Storage for all rows is taken in one step, so the loop never reallocates and moves the records
  // already built.
  rows.reserve(kBuiltInSpeakerCount);
  for (const SpeakerRowData& src : kSpeakerRows)
    rows.emplace_back(src.brand, src.model, src.preamp, src.filters);
  // The global takes the new rows; whatever it held before goes to `rows` and is destroyed on
  // return.
  gSpeakerModels.swap(rows);
  // std::atexit runs its functions in reverse order of registration, so this release runs before
  // any registered earlier; it is registered only after the table is filled.
  std::atexit(FreeSpeakerModels);
}

void FreeSpeakerModels()
{
  // No storage held means nothing to release, as on a second call after the swap below has left
  // the global with the empty vector `old` started as.
  if (gSpeakerModels.capacity() == 0)
    return;
  std::vector<SpeakerModel> old;
  // The rows and their storage move to `old`; the global is left empty, so any later lookup sees
  // no rows.
  old.swap(gSpeakerModels);
  // Leaving scope destroys the rows first to last and frees the storage.
}

bool IsValidSpeakerIndex(int index)
{
  // The sign is tested before the cast, so a negative index is refused without becoming a large
  // unsigned value; with 20 rows, 19 passes and 20 fails.
  return index >= 0 && static_cast<size_t>(index) < gSpeakerModels.size();
}

int FindSpeakerByFullName(const std::string& fullName)
{
  // A linear scan over the rows in index order; HasFullName compares brand, space and model in
  // place, so no text is built per row.
  for (size_t i = 0; i < gSpeakerModels.size(); ++i)
    if (gSpeakerModels[i].HasFullName(fullName))
      return static_cast<int>(i);
  // Also the result on an empty table, as after FreeSpeakerModels.
  return -1;
}

int FindSpeakerByName(const std::string& name)
{
  // FindTypedName gets the row count and a way to fetch row i's full name; the lambda builds that
  // text only when asked for, and reads the global without capturing anything.
  return FindTypedName(gSpeakerModels.size(), name, [](size_t i) { return gSpeakerModels[i].FullName(); });
}
