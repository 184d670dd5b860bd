/*
 * Compares a record's brand, one space and model with a given full name in place, so HasFullName
 * never builds the text FullName returns.
 */
#include "ModelRecords.h"

bool FullNameEquals(const std::string& brand, const std::string& model, const std::string& fullName)
{
  const size_t brandLen = brand.size();
  // The size test runs first, so the index and compares stay inside fullName; brand "Ab", model
  // "X1" match "Ab X1" (5 = 2 + 1 + 2).
  return fullName.size() == brandLen + 1 + model.size() && fullName.compare(0, brandLen, brand) == 0 &&
         fullName[brandLen] == ' ' && fullName.compare(brandLen + 1, std::string::npos, model) == 0;
}

bool HeadphoneModel::HasFullName(const std::string& fullName) const
{
  return FullNameEquals(brand, model, fullName);
}

bool SpeakerModel::HasFullName(const std::string& fullName) const
{
  return FullNameEquals(brand, model, fullName);
}
