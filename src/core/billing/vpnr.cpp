/*
 * Checks contract-partner numbers and specialty codes given as text. fncCalcVPNR tests six digits
 * against a weighted check digit. The two problem checks test only the form and return a German
 * sentence part naming the fault, or none when the text fits.
 */
#include "core/billing/vpnr.h"

namespace opx {

bool fncCalcVPNR(const QString& text)
{
    if (text.size() != 6)
        return false;
    int d[6];
    for (int i = 0; i < 6; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        d[i] = c.unicode() - '0';
    }
    // Two numbers pass without their check digit.
    if (text == QLatin1String("111111") || text == QLatin1String("999999"))
        return true;
    // Weights 3, 7, 5, 1, 6 over the first five digits, modulo 11. For "100003": r = 3 % 11 = 3,
    // so the last digit may be 3 or (3 + 5) % 10 = 8, and "100003" and "100008" both pass.
    const int r = (3 * d[0] + 7 * d[1] + 5 * d[2] + 1 * d[3] + 6 * d[4]) % 11;
    // The check digit is the remainder, or the last digit of remainder + 5
    // (which is the only choice when the remainder is 10).
    return d[5] == r || d[5] == (r + 5) % 10;
}

namespace {

bool allDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // The loop passes an empty text, so the empty case is rejected here.
    return !text.isEmpty();
}

QString quoted(const QString& text)
{
    // German quotation marks, low opening and high closing, around the text as typed.
    return QStringLiteral("\u201E") + text + QStringLiteral("\u201C");
}

}  // namespace

std::optional<QString> ownPartnerNumberProblem(const QString& text)
{
    const QString t = text.trimmed();
    // A run of zeros such as "000000" is reported as missing rather than as wrongly formed;
    // leading and trailing blanks are ignored first.
    if (t.isEmpty() || (allDigits(t) && t.toInt() == 0))
        return QStringLiteral("fehlt");
    if (t.size() != 6 || !allDigits(t))
        return quoted(t) + QStringLiteral(" ist keine sechsstellige Zahl");
    return std::nullopt;
}

std::optional<QString> specialtyCodeProblem(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || (allDigits(t) && t.toInt() == 0))
        return QStringLiteral("fehlt");
    if (t.size() > 2 || !allDigits(t))
        return quoted(t) + QStringLiteral(" ist keine ein- bis zweistellige Zahl");
    return std::nullopt;
}

}  // namespace opx
