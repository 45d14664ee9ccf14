#include "core/patients/vsnr.h"

#include "core/common/error.h"

#include <array>

namespace opx {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool check(const QString& number, const std::optional<QString>& dc8)
{
    if (!dc8 || number.trimmed().isEmpty())
        return false;
    if (number == QLatin1String("0000"))
        return true;

    // Serial number and check digit, then day, month and two-digit year.
    const QString ten = number + dc8->mid(6, 2) + dc8->mid(4, 2) + dc8->mid(2, 2);
    // Only digits make a number here: a sign, a blank or a decimal point
    // would let a wrong text pass with that character counted as 0.
    if (ten.size() != 10)
        return false;
    for (const QChar c : ten) {
        if (!isAsciiDigit(c))
            return false;
    }

    // The fourth digit is the check digit and has no weight.
    static constexpr std::array<int, 10> kWeights{3, 7, 9, 0, 5, 8, 4, 2, 1, 6};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += kWeights[i] * (ten[i].unicode() - '0');
    return sum % 11 == ten[3].unicode() - '0';
}

}  // namespace

bool fncCalcVSNR(const QString& number, const std::optional<QString>& dc8, ErrorLog* log)
{
    if (!log)
        return check(number, dc8);
    return guarded(*log, QStringLiteral("ModDHH/fncCalcVSNR"), false, [&] { return check(number, dc8); });
}

}  // namespace opx
