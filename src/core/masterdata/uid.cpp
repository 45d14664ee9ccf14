#include "core/masterdata/uid.h"

#include "core/common/prompter.h"

namespace opx {

namespace {

QString compact(const QString& uid)
{
    QString out;
    for (const QChar c : uid)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

}  // namespace

bool fncUidValid(const QString& uid)
{
    const QString u = compact(uid);
    if (u.size() != 11 || !u.startsWith(QLatin1String("ATU")))
        return false;
    int digits[8];
    for (int i = 0; i < 8; ++i) {
        const QChar c = u.at(3 + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        digits[i] = c.unicode() - '0';
    }
    // Digits at odd places count as they are, those at even places with the
    // digit sum of their double; the check digit completes the sum plus 4 to
    // a multiple of ten.
    int sum = 0;
    for (int i = 0; i < 7; ++i) {
        if (i % 2 == 0) {
            sum += digits[i];
        } else {
            const int twice = 2 * digits[i];
            sum += twice / 10 + twice % 10;
        }
    }
    return (10 - (sum + 4) % 10) % 10 == digits[7];
}

bool fncUidCheck(Prompter& prompter, const QString& uid)
{
    if (uid.trimmed().isEmpty() || fncUidValid(uid))
        return true;
    prompter.warning(QStringLiteral("Warnung"),
                     QStringLiteral("Die UID-Nummer \"") + uid.trimmed() +
                         QStringLiteral("\" ist ungültig: erwartet wird \"ATU\" mit acht Ziffern und gültiger "
                                        "Prüfziffer.\nDie Daten werden trotzdem gespeichert."));
    return false;
}

}  // namespace opx
