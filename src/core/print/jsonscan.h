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

// A JSON value from its text; throws Damaged.
QJsonValue parseValue(const QByteArray& text);

struct Top {
    QHash<QString, QJsonValue> fields;            // all but the list
    bool hasList = false;                         // the list was there and a list
    std::vector<std::pair<qint64, qint64>> list;  // offset and length of each element's text
};

// Reads the top object from the device's current position to its end; throws
// Damaged when it is not one object (with nothing but blanks after it) or a
// field appears twice, ReadFailed when the device fails. The elements of the
// list named are checked only for where they end; the JSON parser checks them
// when they are read.
Top scanTop(QIODevice& device, const QString& listName);

}  // namespace opx::print::detail
