#pragma once

// Reading the top of a large JSON file without holding it: the fields of the
// top object are parsed, the elements of one list among them only located,
// to be read one at a time afterwards.

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <utility>
#include <vector>

class QIODevice;

namespace opx::print::detail {

// Thrown on any fault of the stored structure.
struct Damaged {};
// Thrown when the file cannot be read.
struct ReadFailed {};
// Thrown when a part of the file is larger than the reader takes.
struct TooLarge {};

// A JSON value from its text; throws Damaged.
QJsonValue parseValue(const QByteArray& text);

struct Top {
    QHash<QString, QJsonValue> fields;            // all but the list
    bool hasList = false;                         // the list was there and a list
    std::vector<std::pair<qint64, qint64>> list;  // offset and length of each element's text
};

// What one reading of a top object takes at the most: the bytes of a field or
// of one element of the list, and the number of elements. Each field is held
// while the top is read, each element when it is read later.
struct TopLimits {
    qint64 partBytes = 0;
    qsizetype elements = 0;
};

// Reads the top object from the device's current position to its end; throws
// Damaged when it is not one object (with nothing but blanks after it) or a
// field appears twice, ReadFailed when the device fails, TooLarge when the
// fields together, one element or the number of elements exceed the limits.
// The elements of the list named are checked only for where they end; the
// JSON parser checks them when they are read.
Top scanTop(QIODevice& device, const QString& listName, const TopLimits& limits);

}  // namespace opx::print::detail
