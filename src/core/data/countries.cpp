#include "core/data/countries.h"

#include <QFile>
#include <QHash>

// The catalogue is compiled into the static core library; its resource has to
// be registered by name from the global namespace.
static void initCountryResource()
{
    Q_INIT_RESOURCE(data);
}

namespace opx {

namespace {

QHash<QString, QString> loadAlpha2()
{
    QHash<QString, QString> codes;
    initCountryResource();
    QFile file(QStringLiteral(":/data/iso3166.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return codes;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 2)
            codes.insert(fields.at(0).trimmed(), fields.at(1).trimmed());
    }
    return codes;
}

}  // namespace

QString countryAlpha2(const QString& alpha3)
{
    static const QHash<QString, QString> codes = loadAlpha2();
    const auto found = codes.constFind(alpha3.trimmed().toUpper());
    return found != codes.constEnd() ? *found : alpha3.left(2);
}

}  // namespace opx
