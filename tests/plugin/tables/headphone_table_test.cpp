// The built-in headphone table as the module loads it:
// - 333 rows right after load, names in table order, full names pairwise different, brand blocks ascending
// - the nine reference rows carry exactly their values, negative zeros included
// - every row keeps the correction layout (105 Hz low shelf first, one 10 kHz high shelf, eight peaks in
// range)
// - every picture is a data URL under 16 KB whose PNG an independent decoder read as 128 x 128, 8-bit
// palette, not interlaced
// - exactly rows 34/35, 38/39 and 103/107 share a picture
#include "ModelTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// One brand's run of consecutive rows: the block starts at firstRow and holds its models in table
// order, so the next block starts at firstRow plus the number of models.
struct BrandBlock
{
  // Must equal the number of models in all earlier blocks. For example, 1MORE has one model, so
  // AKG starts at 1; AKG lists 27 models, so Adam starts at 28.
  int firstRow;
  const char* brand;
  std::vector<const char*> models;
};

// Brands and models in table order.
const std::vector<BrandBlock>& ExpectedNames()
{
  // clang-format off
  static const std::vector<BrandBlock> blocks = {
    {0, "1MORE", {"Quad Driver"}},
    {1, "AKG", {"K141", "K240 MKII", "K240 Monitor", "K240 Sextett", "K240 Studio", "K250", "K271 MKII", "K272HD", "K361", "K371", "K44", "K52", "K550", "K601", "K612", "K612 Pro", "K701", "K702", "K712 PRO", "K712", "K72", "K7XX", "K812", "K872 Pro", "K92", "N60 NC Wireless", "Q701"}},
    {28, "Adam", {"SP-5"}},
    {29, "Aiaiai", {"TMA-1 Studio", "TMA-2 HD Wireless"}},
    {31, "Anker", {"Soundcore Life Dot 2", "Soundcore Life Q20"}},
    {33, "Apple", {"AirPods (3rd generation)", "AirPods 4 (ANC on)", "AirPods 4", "AirPods Max", "AirPods Pro 2 (ANC mode)", "AirPods Pro 2 (ANC off)", "AirPods Pro 2 (ANC on)", "AirPods Pro 2 (passive mode)", "AirPods Pro 2 (transparency mode)", "AirPods Pro", "EarPods"}},
    {44, "Armer", {"SH550"}},
    {45, "Audeze", {"LCD-1", "LCD-2 Classic", "LCD-2 Closed Back", "LCD-2", "LCD-3", "LCD-4", "LCD-4z", "LCD-5", "LCD-GX", "LCD-MX4", "LCD-X", "LCD-XC", "MM-100", "MM-500", "Mobius"}},
    {60, "Audio-Technica", {"ATH-AD700", "ATH-ADX5000", "ATH-CKM500", "ATH-E40", "ATH-M20x", "ATH-M30x", "ATH-M40x", "ATH-M50x", "ATH-M50xBT2", "ATH-M60x", "ATH-M70x", "ATH-MSR7", "ATH-R70x"}},
    {73, "AudioQuest", {"NightHawk"}},
    {74, "Audiosense", {"DT100"}},
    {75, "Austrian Audio", {"Hi-X50", "Hi-X55", "Hi-X60", "Hi-X65", "Xi15"}},
    {80, "Avantone", {"Planar"}},
    {81, "Beats", {"Powerbeats3 Wireless", "Pro", "Solo Pro", "Solo2 Wireless", "Studio3 Wireless"}},
    {86, "Behringer", {"BH770"}},
    {87, "Beyerdynamic", {"Amiron Home", "Aventho Wireless", "Custom One Pro Plus (step 3)", "DT 150 250 Ohm", "DT 1770 Pro (velour earpads)", "DT 1990 Pro (analytical earpads)", "DT 1990 Pro (balanced earpads)", "DT 1990 Pro MKII", "DT 240 Pro", "DT 250 80 Ohm", "DT 250", "DT 700 Pro X", "DT 770 250 Ohm", "DT 770 32 Ohm", "DT 770 80 Ohm", "DT 770 proX", "DT 880 250 Ohm", "DT 880 32 Ohm", "DT 880 600 Ohm", "DT 880 Black Edition", "DT 880 Pro 250", "DT 900 Pro X", "DT 990 250 Ohm", "DT 990", "MMX 300", "T1 2nd Generation", "T70", "T90"}},
    {115, "Blue", {"Lola"}},
    {116, "Bluedio", {"T3 Plus"}},
    {117, "Bose", {"QuietComfort 20", "QuietComfort 25", "QuietComfort 35", "QuietComfort 45"}},
    {121, "Bowers & Wilkins", {"P5", "P7", "PX7"}},
    {124, "Brainwavz", {"HM5"}},
    {125, "Creative", {"Aurvana Live!"}},
    {126, "Dali", {"IO-4"}},
    {127, "Dan Clark Audio", {"Aeon 2 Noire", "Aeon X Open"}},
    {129, "Denon", {"AH-D2000", "AH-D7200", "AH-D9200"}},
    {132, "Etymotic", {"ER3SE", "ER4SR", "ER4XR"}},
    {135, "Focal", {"Celestee", "Clear Mg", "Elear", "Elegia", "Elex", "Listen Professional", "Sphear", "Spirit Classic", "Spirit One S", "Spirit Professional", "Stellia"}},
    {146, "Fostex", {"T50RP Mk3", "T50RP", "T60RP", "TH-X00", "TH610", "TH900mk2", "TH909"}},
    {153, "Google", {"Pixel Buds Pro"}},
    {154, "Grado", {"SR125e", "SR125x", "SR325", "SR325x", "SR60e", "SR60x", "SR80e", "SR80x"}},
    {162, "HEDD", {"HEDDphone"}},
    {163, "HIFIMAN", {"Ananda", "Arya", "Deva Pro", "Edition X", "Edition X V2", "Edition XX", "HE-500", "HE-X4", "HE1000 Stealth", "HE1000 V2", "HE350", "HE400S", "HE400i 2020", "HE400se", "HE4XX", "Sundara"}},
    {179, "HyperX", {"Cloud Alpha", "Cloud Stinger"}},
    {181, "JBL", {"E25BT", "E55BT", "T450BT"}},
    {184, "KRK SYSTEMS", {"KNS 6400", "KNS 8400"}},
    {186, "KZ", {"AS10", "PR3", "S4", "ZS10", "ZS10 Pro", "ZS10 Pro X", "ZST", "ZSX"}},
    {194, "Koss", {"KSC75", "Porta Pro", "UR20"}},
    {197, "Mackie", {"MC-150", "MC-450"}},
    {199, "Marshall", {"Major II", "Major IV", "Monitor"}},
    {202, "Master & Dynamic", {"MH40"}},
    {203, "Meze", {"99 Classics"}},
    {204, "Monoprice", {"8323", "M1060", "Monolith1070C lambskin pads", "Monolith1070C velour pads"}},
    {208, "NAD", {"VISO HP50"}},
    {209, "Neumann", {"NDH20", "NDH30"}},
    {211, "OLLO", {"S4R", "S5x", "s4x"}},
    {214, "OneOdio", {"Pro 50"}},
    {215, "Oppo", {"PM2", "PM3"}},
    {217, "Philips", {"Fidelio L1", "Fidelio L2", "Fidelio M1", "Fidelio M2L", "Fidelio X2", "Fidelio X2HR", "Fidelio X3", "SHP9500"}},
    {225, "Pioneer", {"HDJ-500", "SE-M290", "hdj-cue1bt"}},
    {228, "RODE", {"NTH-100"}},
    {229, "Razer", {"BlackShark V2 X", "Kraken Pro V2"}},
    {231, "Samson", {"SR850"}},
    {232, "Sennheiser", {"CX 300-II", "EH 250", "HD 201", "HD 202", "HD 205", "HD 25", "HD 25-1 II", "HD 25-C II", "HD 280 Pro", "HD 300", "HD 300 Pro", "HD 380 Pro", "HD 400 Pro", "HD 424", "HD 450BT", "HD 490 Pro", "HD 518", "HD 555", "HD 558", "HD 560S", "HD 569", "HD 570", "HD 579", "HD 580 precision", "HD 58X", "HD 598", "HD 599", "HD 600", "HD 650", "HD 660 S", "HD 660S2", "HD 6XX", "HD 700", "HD 800", "HD 800 S", "HD 820", "Momentum 2.0", "Momentum 4 Wireless"}},
    {270, "Shure", {"AONIC 50", "SE215", "SE315", "SE425", "SE535", "SE846", "SRH1440", "SRH1540", "SRH1840", "SRH240A", "SRH440", "SRH440A", "SRH840", "SRH840A", "SRH940"}},
    {285, "Skullcandy", {"Crusher Wireless", "Venue"}},
    {287, "Sony", {"MDR-1000X", "MDR-1A", "MDR-7502", "MDR-7506", "MDR-7510", "MDR-7520", "MDR-7550", "MDR-V6", "MDR-Z1R", "MDR-ZX110", "MDR-ZX310", "WF-1000XM3", "WH-1000XM2", "WH-1000XM3", "WH-1000XM4", "WH-1000XM5", "WI-1000X"}},
    {304, "Status", {"Audio SM-CB1"}},
    {305, "Stax", {"SR-009"}},
    {306, "Steven", {"Slate Audio VSX"}},
    {307, "Superlux", {"HD 330", "HD 660", "HD 660 Pro 150 Ohm", "HD 668B", "HD 669", "HD 681 EVO", "HD 681 F", "HD 681", "HD 681B (pleather earpads)", "HD 681B (velour earpads)"}},
    {317, "Takstar", {"Pro 82", "TS671"}},
    {319, "Tin", {"HiFi T2"}},
    {320, "Truthear", {"x Tolvane Zero", "x Tolvane Zero RED"}},
    {322, "Ultrasone", {"HFI-580", "HFI-780", "PRO 2900", "PRO 750", "PRO 900", "PROline 550"}},
    {328, "V-MODA", {"Crossfade M-100", "LP2", "XS"}},
    {331, "Verum", {"One"}},
    {332, "Yamaha", {"HPH-MT7"}},
  };
  // clang-format on
  return blocks;
}

// Has no enabled flag because every point of a reference row is checked to be enabled. Type, freq,
// gain and q are compared exactly, gain and q by bit pattern.
struct ExpectedPoint
{
  int32_t type;
  int32_t freq;
  float gain;
  float q;
};

// The points are listed in the row's own order, which differs between rows: the high shelf sits at
// index 9 in some rows, at 5 in others and at 1 in row 253.
struct ExpectedRow
{
  int row;
  const char* brand;
  const char* model;
  float preamp;
  // Sized by kHeadphoneFilterCount. Each initializer below lists ten points, and the test walks
  // all kHeadphoneFilterCount of them.
  ExpectedPoint points[kHeadphoneFilterCount];
};

// The reference rows, with every value.
const std::vector<ExpectedRow>& ExpectedFullRows()
{
  // clang-format off
  static const std::vector<ExpectedRow> rows = {
    {0, "1MORE", "Quad Driver", -0.50f,
     {{kEqPointLowShelf, 105, 18.0f, 0.70f},
      {kEqPointPeak, 55, -16.5f, 0.27f},
      {kEqPointPeak, 1904, 2.6f, 0.63f},
      {kEqPointPeak, 8126, 6.0f, 1.05f},
      {kEqPointPeak, 875, 1.8f, 1.84f},
      {kEqPointHighShelf, 10000, -7.1f, 0.70f},
      {kEqPointPeak, 6084, 2.3f, 5.92f},
      {kEqPointPeak, 4502, -1.4f, 5.71f},
      {kEqPointPeak, 72, -0.5f, 2.14f},
      {kEqPointPeak, 39, 0.4f, 1.82f}}},
    {1, "AKG", "K141", -5.20f,
     {{kEqPointLowShelf, 105, 11.8f, 0.70f},
      {kEqPointPeak, 31, 0.4f, 0.54f},
      {kEqPointPeak, 60, 2.2f, 1.63f},
      {kEqPointPeak, 124, -2.3f, 0.64f},
      {kEqPointPeak, 754, -4.0f, 0.50f},
      {kEqPointPeak, 1259, 2.8f, 2.46f},
      {kEqPointPeak, 2091, 4.4f, 1.03f},
      {kEqPointPeak, 2596, -1.6f, 3.48f},
      {kEqPointPeak, 5246, 4.3f, 3.42f},
      {kEqPointHighShelf, 10000, -3.0f, 0.70f}}},
    {116, "Bluedio", "T3 Plus", -4.30f,
     {{kEqPointLowShelf, 105, -7.8f, 0.70f},
      {kEqPointPeak, 144, -13.3f, 0.98f},
      {kEqPointPeak, 1539, 12.0f, 0.18f},
      {kEqPointPeak, 233, -9.0f, 1.75f},
      {kEqPointPeak, 2752, -20.0f, 0.97f},
      {kEqPointHighShelf, 10000, -3.6f, 0.70f},
      {kEqPointPeak, 9940, 1.3f, 0.33f},
      {kEqPointPeak, 427, 2.6f, 5.30f},
      {kEqPointPeak, 763, -1.2f, 2.55f},
      {kEqPointPeak, 3602, -3.2f, 5.92f}}},
    {145, "Focal", "Stellia", -2.60f,
     {{kEqPointLowShelf, 105, -3.1f, 0.70f},
      {kEqPointPeak, 104, -6.0f, 1.23f},
      {kEqPointPeak, 50, 3.2f, 1.08f},
      {kEqPointPeak, 9621, 3.5f, 0.18f},
      {kEqPointPeak, 1606, -3.1f, 1.09f},
      {kEqPointHighShelf, 10000, -0.0f, 0.70f},
      {kEqPointPeak, 6029, -3.5f, 5.48f},
      {kEqPointPeak, 272, 1.1f, 1.61f},
      {kEqPointPeak, 4289, 3.0f, 6.00f},
      {kEqPointPeak, 158, -1.0f, 2.90f}}},
    {171, "HIFIMAN", "HE1000 Stealth", 8.84f,
     {{kEqPointLowShelf, 105, 7.9f, 0.70f},
      {kEqPointPeak, 52, -4.8f, 0.34f},
      {kEqPointPeak, 650, 0.6f, 2.37f},
      {kEqPointPeak, 1067, -1.8f, 2.68f},
      {kEqPointPeak, 1827, 5.4f, 1.67f},
      {kEqPointPeak, 2205, 1.5f, 4.27f},
      {kEqPointPeak, 2867, -4.7f, 2.33f},
      {kEqPointPeak, 3963, 1.5f, 5.99f},
      {kEqPointPeak, 5194, -2.3f, 4.25f},
      {kEqPointHighShelf, 10000, -0.9f, 0.70f}}},
    {185, "KRK SYSTEMS", "KNS 8400", -1.20f,
     {{kEqPointLowShelf, 105, 8.5f, 0.70f},
      {kEqPointPeak, 216, -19.2f, 0.25f},
      {kEqPointPeak, 392, 20.0f, 0.39f},
      {kEqPointPeak, 61, 5.2f, 1.28f},
      {kEqPointPeak, 2589, -5.6f, 2.25f},
      {kEqPointHighShelf, 10000, -2.1f, 0.70f},
      {kEqPointPeak, 4784, 2.6f, 6.00f},
      {kEqPointPeak, 1199, 0.5f, 2.53f},
      {kEqPointPeak, 601, -1.7f, 5.20f},
      {kEqPointPeak, 458, 1.1f, 4.07f}}},
    {253, "Sennheiser", "HD 570", -2.40f,
     {{kEqPointLowShelf, 105, 9.7f, 0.70f},
      {kEqPointHighShelf, 10000, 1.8f, 0.70f},
      {kEqPointPeak, 89, -7.8f, 0.65f},
      {kEqPointPeak, 4453, 2.7f, 3.20f},
      {kEqPointPeak, 8869, -4.6f, 1.24f},
      {kEqPointPeak, 1968, 3.0f, 1.99f},
      {kEqPointPeak, 3052, -4.5f, 3.26f},
      {kEqPointPeak, 832, 1.2f, 1.64f},
      {kEqPointPeak, 40, -4.6f, 1.04f},
      {kEqPointPeak, 4859, 5.8f, 1.71f}}},
    {297, "Sony", "MDR-ZX310", -12.27f,
     {{kEqPointLowShelf, 105, 12.5f, 0.70f},
      {kEqPointPeak, 45, 6.5f, 1.08f},
      {kEqPointPeak, 69, -10.5f, 0.73f},
      {kEqPointPeak, 217, 1.9f, 1.92f},
      {kEqPointPeak, 772, -2.8f, 1.47f},
      {kEqPointPeak, 1388, 3.0f, 3.71f},
      {kEqPointPeak, 1837, -2.8f, 3.94f},
      {kEqPointPeak, 3458, -2.7f, 3.67f},
      {kEqPointPeak, 6132, 3.9f, 0.97f},
      {kEqPointHighShelf, 10000, 2.6f, 0.70f}}},
    {332, "Yamaha", "HPH-MT7", -3.90f,
     {{kEqPointLowShelf, 105, -3.4f, 0.70f},
      {kEqPointPeak, 161, -1.4f, 2.55f},
      {kEqPointPeak, 176, -8.1f, 0.60f},
      {kEqPointPeak, 359, 8.2f, 1.90f},
      {kEqPointPeak, 842, -1.1f, 1.71f},
      {kEqPointPeak, 2445, 3.4f, 1.17f},
      {kEqPointPeak, 3974, 8.2f, 1.30f},
      {kEqPointPeak, 6592, -3.6f, 5.36f},
      {kEqPointPeak, 9313, -9.3f, 1.22f},
      {kEqPointHighShelf, 10000, -0.1f, 0.70f}}},
  };
  // clang-format on
  return rows;
}

// Copies the float's bytes rather than casting, so the exact bit pattern is compared. -0.0f and
// 0.0f then differ, and so do two floats one unit apart in the last place.
uint32_t Bits(float v)
{
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A copy of the whole table taken at once. Each test indexes into this copy rather than the live
// table.
std::vector<HeadphoneModel> Rows()
{
  return gHeadphoneModels.Snapshot();
}

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and inverting at the
// end. This is the same checksum zlib's crc32 gives, so it can match the CRC written into the
// golden file.
uint32_t Crc32(const std::string& s)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s)
  {
    crc ^= c;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise. The polynomial is
    // therefore XORed in only for odd values, without a branch.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Decodes the standard base64 alphabet and stops at the first '='. Any other character, including
// whitespace or '-' and '_', returns an empty vector, and the caller's size check then fails.
// Leftover bits under a full byte are dropped.
std::vector<uint8_t> Base64Decode(const std::string& text)
{
  auto value = [](char c) -> int
  {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  // acc only needs its low 14 bits. Older bits shift out of the 32-bit value and wrap away
  // harmlessly, because bits never exceeds 13 before a byte is taken.
  uint32_t acc = 0;
  int bits = 0;
  // Worked example: 'Q' gives 16 and leaves 6 bits. 'U' gives 20, making acc 16*64+20 = 1044 and
  // bits 12. bits then drops to 4, and (1044 >> 4) & 0xFF = 65 is emitted.
  for (char c : text)
  {
    // Padding marks the end of the data, so nothing after the first '=' is read.
    if (c == '=')
      break;
    const int v = value(c);
    // One bad character rejects the whole text instead of skipping it, so a damaged URL cannot
    // decode to a shorter but plausible header.
    if (v < 0)
      return {};
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8)
    {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// PNG stores its multi-byte integers most significant byte first. This reads the IHDR width and
// height fields.
uint32_t BigEndian32(const uint8_t* p)
{
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// sizeof kPrefix - 1 is the prefix length without the terminating nul. It is used both to compare
// the prefix and to cut it off before decoding.
const char kPrefix[] = "data:image/png;base64,";

// One golden line's verdict. status is the decoder's outcome word, and colourType is the PNG
// colour type, where 3 means palette.
struct DecodedPicture
{
  std::string status;
  int width = 0, height = 0, depth = 0, colourType = 0, interlace = 0, paletteEntries = 0;
};

// The decoder's verdicts, keyed by the length and CRC-32 of the data URL.
std::map<std::pair<size_t, uint32_t>, DecodedPicture> LoadDecoded()
{
  // Keyed by URL length and CRC-32, not by row. Rows with identical picture text share one entry,
  // which is why 330 entries cover 333 rows.
  std::map<std::pair<size_t, uint32_t>, DecodedPicture> out;
  // If the file cannot be opened, getline fails at once and the map comes back empty.
  // PicturesDecodeAsPaletteImages then reports that through its size check.
  std::ifstream in(VZ_SOURCE_DIR "/tests/plugin/tables/golden/headphone_pictures.tsv");
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    int image = 0;
    size_t length = 0;
    std::string crcHex, pixels;
    int transparent = 0;
    DecodedPicture d;
    // Columns are read in file order. image, transparent and pixels are read only to step past
    // them. A short line leaves the later fields at their defaults, and a later line with the same
    // key overwrites an earlier one.
    fields >> image >> length >> crcHex >> d.status >> d.width >> d.height >> d.depth >> d.colourType >>
        d.interlace >> d.paletteEntries >> transparent >> pixels;
    // The CRC column is hexadecimal. std::stoul throws if it holds no hex digits, which fails the
    // test that loads the file.
    out[{length, static_cast<uint32_t>(std::stoul(crcHex, nullptr, 16))}] = d;
  }
  return out;
}
} // namespace

// Checks the table right after load: its size, its reserved capacity, every brand and model by
// position, distinct full names, and brand order.
TEST(HeadphoneTable, LoadedWithEveryNameInOrder)
{
  const std::vector<HeadphoneModel> rows = Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kBuiltInHeadphoneCount));
  // Size() is checked as well as the snapshot, so the live count and the copied rows agree at 333.
  ASSERT_EQ(gHeadphoneModels.Size(), 333);
  // Storage for exactly the built-in rows, taken at once.
  EXPECT_EQ(gHeadphoneModels.Capacity(), 333u);

  // Running row index across all blocks. Each block's firstRow must match it, so a missing or
  // extra model is caught at the next block.
  int row = 0;
  for (const BrandBlock& block : ExpectedNames())
  {
    // ASSERT rather than EXPECT, because one shifted block would misalign every later name and
    // bury the first real mismatch.
    ASSERT_EQ(block.firstRow, row) << block.brand;
    for (const char* model : block.models)
    {
      EXPECT_EQ(rows[static_cast<size_t>(row)].brand, block.brand) << "row " << row;
      EXPECT_EQ(rows[static_cast<size_t>(row)].model, model) << "row " << row;
      ++row;
    }
  }
  EXPECT_EQ(row, 333);
  // 67 brands. Together with the row count of 333, this pins both the number of blocks and their
  // total size.
  EXPECT_EQ(ExpectedNames().size(), 67u);

  // The set drops duplicates, so a size of 333 means no two rows share brand plus model.
  std::set<std::string> fullNames;
  for (const HeadphoneModel& m : rows)
    fullNames.insert(m.FullName());
  EXPECT_EQ(fullNames.size(), 333u);

  // Brand blocks ascend in byte order ("AKG" before "Adam").
  for (size_t i = 1; i < ExpectedNames().size(); ++i)
    EXPECT_LT(std::strcmp(ExpectedNames()[i - 1].brand, ExpectedNames()[i].brand), 0);
}

// Matching is exact and case-sensitive on brand, one space, and model. Row 34 "AirPods 4 (ANC on)"
// and row 35 "AirPods 4" show that a prefix does not match a longer name.
TEST(HeadphoneTable, SearchByFullNameFindsFirstExactMatch)
{
  EXPECT_EQ(gHeadphoneModels.Find("Apple", "AirPods 4"), 35);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Apple AirPods 4"), 35);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Apple AirPods 4 (ANC on)"), 34);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("1MORE Quad Driver"), 0);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Yamaha HPH-MT7"), 332);
  // A brand containing spaces must still be found, so the full name cannot be split at its first
  // space.
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Dan Clark Audio Aeon X Open"), 128);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("None Flat"), -1);
  EXPECT_EQ(gHeadphoneModels.FindByFullName(""), -1);
  // A doubled space or a missing space gives -1, so the separator is exactly one space.
  EXPECT_EQ(gHeadphoneModels.FindByFullName("Apple  AirPods 4"), -1);
  EXPECT_EQ(gHeadphoneModels.FindByFullName("AppleAirPods 4"), -1);
  EXPECT_EQ(gHeadphoneModels.Find("apple", "AirPods 4"), -1);
}

TEST(HeadphoneTable, ReferenceRowsExact)
{
  const std::vector<HeadphoneModel> rows = Rows();
  // Nine reference rows: 0, 1, 116, 145, 171, 185, 253, 297 and 332. The AutoEq golden excludes
  // the same rows.
  ASSERT_EQ(ExpectedFullRows().size(), 9u);
  for (const ExpectedRow& e : ExpectedFullRows())
  {
    SCOPED_TRACE("row " + std::to_string(e.row));
    const HeadphoneModel& m = rows[static_cast<size_t>(e.row)];
    EXPECT_EQ(m.brand, e.brand);
    EXPECT_EQ(m.model, e.model);
    // Preamp compared by bit pattern, so -12.27f must be the same nearest float the table stores.
    EXPECT_EQ(Bits(m.preamp), Bits(e.preamp));
    for (int k = 0; k < kHeadphoneFilterCount; ++k)
    {
      const EqPoint& p = m.filters[static_cast<size_t>(k)];
      const ExpectedPoint& x = e.points[k];
      // Every reference point is enabled. ExpectedPoint carries no flag because no reference point
      // is disabled.
      EXPECT_TRUE(p.enabled) << "point " << k;
      EXPECT_EQ(p.type, x.type) << "point " << k;
      EXPECT_EQ(p.freq, x.freq) << "point " << k;
      // Bit patterns, so a negative zero must stay negative.
      EXPECT_EQ(Bits(p.gain), Bits(x.gain)) << "point " << k;
      EXPECT_EQ(Bits(p.q), Bits(x.q)) << "point " << k;
    }
  }
  // The Stellia's high shelf is a negative zero and still compares equal to 0.
  const EqPoint& shelf = rows[145].filters[5];
  // Point 5 of row 145 is written -0.0f. Bits() already required its sign bit; this states it
  // directly.
  EXPECT_TRUE(std::signbit(shelf.gain));
  // Negative zero still equals 0.0f under ==, so flat-row checks using == treat it as zero.
  EXPECT_EQ(shelf.gain, 0.0f);
  // Row 253 has its high shelf at point 1.
  EXPECT_EQ(rows[253].filters[1].type, kEqPointHighShelf);
}

// Checks every row, custom or reference, for name lengths, preamp range, point count per type,
// fixed shelf settings, and rounding.
TEST(HeadphoneTable, EveryRowKeepsTheCorrectionLayout)
{
  const std::vector<HeadphoneModel> rows = Rows();
  int flatRows = 0;
  for (size_t r = 0; r < rows.size(); ++r)
  {
    SCOPED_TRACE("row " + std::to_string(r) + " " + rows[r].FullName());
    const HeadphoneModel& m = rows[r];
    EXPECT_GE(m.brand.size(), 2u);
    EXPECT_LE(m.brand.size(), 16u);
    EXPECT_GE(m.model.size(), 2u);
    EXPECT_LE(m.model.size(), 33u);
    // isfinite is checked first, so a NaN preamp is reported as such rather than only as failing
    // the range checks below.
    EXPECT_TRUE(std::isfinite(m.preamp));
    EXPECT_GE(m.preamp, -20.0f);
    EXPECT_LE(m.preamp, 20.0f);

    const EqPoint& first = m.filters[0];
    EXPECT_EQ(first.type, kEqPointLowShelf);
    EXPECT_EQ(first.freq, 105);
    // Exact float comparison. The shelf Q must be the same float as the literal 0.70f, not merely
    // close to it.
    EXPECT_EQ(first.q, 0.70f);
    int highShelves = 0, peaks = 0;
    bool flat = true;
    for (size_t k = 0; k < m.filters.size(); ++k)
    {
      const EqPoint& p = m.filters[k];
      EXPECT_TRUE(p.enabled);
      EXPECT_GE(p.gain, -20.0f);
      EXPECT_LE(p.gain, 20.0f);
      // Gains on whole tenths of a dB, Q on whole hundredths, each the nearest float.
      EXPECT_EQ(static_cast<float>(std::round(p.gain * 10.0) / 10.0), p.gain);
      // Example: 0.70f widens to about 0.699999988 and times 100 gives 69.9999988. That rounds to
      // 70, and 70/100 cast back to float is 0.70f again, so the check passes. A Q of 0.705f would
      // fail.
      EXPECT_EQ(static_cast<float>(std::round(p.q * 100.0) / 100.0), p.q);
      // flat stays true only if all ten gains equal zero. A negative zero counts as zero here.
      flat = flat && p.gain == 0.0f;
      if (p.type == kEqPointHighShelf)
      {
        ++highShelves;
        EXPECT_EQ(p.freq, 10000);
        EXPECT_EQ(p.q, 0.70f);
      }
      else if (p.type == kEqPointPeak)
      {
        ++peaks;
        EXPECT_GE(p.freq, 20);
        EXPECT_LE(p.freq, 10000);
        EXPECT_GE(p.q, 0.18f);
        EXPECT_LE(p.q, 6.00f);
      }
      else
      {
        // Any type other than high shelf or peak lands here, so a low shelf after point 0 or an
        // unknown type both fail.
        EXPECT_EQ(k, 0u) << "low shelf after point 0";
      }
    }
    // One high shelf plus eight peaks plus the first low shelf accounts for all ten points.
    EXPECT_EQ(highShelves, 1);
    EXPECT_EQ(peaks, 8);
    if (flat)
    {
      ++flatRows;
      // A row with all gains at zero must also have a zero preamp.
      EXPECT_EQ(m.preamp, 0.0f);
    }
  }
  // Rows without a public profile are flat; they include the Apple pairs.
  EXPECT_EQ(flatRows, 35);
  // These flat rows include the Apple rows that share pictures (34/35, 38/39) and row 107. Their
  // point 1 gain is zero.
  for (int r : {34, 35, 38, 39, 107})
    EXPECT_EQ(rows[static_cast<size_t>(r)].filters[1].gain, 0.0f);
}

TEST(HeadphoneTable, PicturesDecodeAsPaletteImages)
{
  const auto decoded = LoadDecoded();
  // 330 rather than 333, because three pairs of rows share identical picture text and so share one
  // golden entry.
  ASSERT_EQ(decoded.size(), 330u) << "golden file missing or stale";
  const std::vector<HeadphoneModel> rows = Rows();
  for (size_t r = 0; r < rows.size(); ++r)
  {
    SCOPED_TRACE("row " + std::to_string(r));
    const std::string& url = rows[r].image;
    // The URL must start with the PNG base64 data prefix. The cut at sizeof kPrefix - 1 below
    // relies on this.
    ASSERT_EQ(url.compare(0, sizeof kPrefix - 1, kPrefix), 0);
    EXPECT_LT(url.size(), 16384u);
    // No whitespace or line breaks may appear. Base64Decode would reject them, and they would
    // change the CRC lookup key.
    EXPECT_EQ(url.find_first_of("\r\n "), std::string::npos);

    // The independent decoder's verdict on exactly this text.
    const auto it = decoded.find({url.size(), Crc32(url)});
    // A missing key means the picture text changed since the golden was written, even by one
    // character.
    ASSERT_NE(it, decoded.end()) << "picture not in the decoder's golden file";
    const DecodedPicture& d = it->second;
    EXPECT_EQ(d.status, "ok");
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 128);
    EXPECT_EQ(d.depth, 8);
    // PNG colour type 3 is palette. With depth 8, each pixel is a one-byte palette index.
    EXPECT_EQ(d.colourType, 3); // palette
    EXPECT_EQ(d.interlace, 0);
    // A palette PNG holds between 1 and 256 entries, since an 8-bit index reaches at most 256.
    EXPECT_GT(d.paletteEntries, 0);
    EXPECT_LE(d.paletteEntries, 256);

    // And the header read here too.
    const std::vector<uint8_t> png = Base64Decode(url.substr(sizeof kPrefix - 1));
    // 33 bytes is the smallest length that covers the header: 8-byte signature, 4-byte length,
    // 4-byte type, 13 bytes of IHDR data and its 4-byte CRC.
    ASSERT_GE(png.size(), 33u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    // IHDR must be the first chunk. Its type follows the 8-byte signature and the 4-byte chunk
    // length, hence offset 12.
    EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
    // IHDR data begins at 16: width at 16, height at 20, bit depth at 24, colour type at 25, and
    // interlace method at 28 after the compression and filter bytes.
    EXPECT_EQ(BigEndian32(png.data() + 16), 128u);
    EXPECT_EQ(BigEndian32(png.data() + 20), 128u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
    EXPECT_EQ(png[28], 0);
  }
}

TEST(HeadphoneTable, OnlyTheThreeNamedPairsSharePictures)
{
  const std::vector<HeadphoneModel> rows = Rows();
  // Groups rows by their exact picture text. Row indices are pushed in ascending order, so each
  // group's vector is sorted.
  std::map<std::string, std::vector<size_t>> byPicture;
  for (size_t r = 0; r < rows.size(); ++r)
    byPicture[rows[r].image].push_back(r);
  // 333 rows in 330 groups means exactly three extra rows share a picture with another row.
  EXPECT_EQ(byPicture.size(), 330u);
  std::set<std::vector<size_t>> shared;
  for (const auto& entry : byPicture)
    if (entry.second.size() > 1)
      shared.insert(entry.second);
  // The only groups of more than one row. A fourth shared picture, or a group of three, makes the
  // sets differ.
  const std::set<std::vector<size_t>> expected = {{34, 35}, {38, 39}, {103, 107}};
  EXPECT_EQ(shared, expected);
}
