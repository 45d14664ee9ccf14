#pragma once

#include <QString>

namespace opx {

// The two-letter ISO 3166 code of a country given by the three-letter code the
// country list (SV_LKZ) keeps: "AUT" gives "AT", "SVN" gives "SI". A code the
// catalogue does not know keeps its first two characters.
QString countryAlpha2(const QString& alpha3);

}  // namespace opx
