/*
 * Scans a JSON object's top level from a device, reading it in 64 KiB chunks. Each field's text is
 * captured and parsed; the elements of the named list are only passed over and recorded as offset
 * and length, counted from where the scan began. ByteStream supplies peek and get with a running
 * position. skipValue finds where a value ends by counting brackets and stepping over strings
 * whole. One capture limit is shared by all fields.
 */
#include "core/print/jsonscan.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>

namespace opx::print::detail {

namespace {

// Reads a file byte by byte through a buffer, knowing the position.
class ByteStream {
public:
    ByteStream(QIODevice& device, qint64 maxCapture) : m_device(device), m_maxCapture(maxCapture) {}

    int peek()
    {
        // Refills when the buffer is used up; -1 means the device has no more bytes.
        if (m_at == m_buffer.size() && !fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_at]);
    }
    int get()
    {
        const int c = peek();
        if (c >= 0)
            ++m_at;
        return c;
    }
    // m_base holds the bytes of all earlier buffers, so this is the position since the stream
    // began.
    qint64 pos() const { return m_base + m_at; }
    void skipSpace()
    {
        for (int c = peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = peek())
            ++m_at;
    }
    void expect(char c)
    {
        skipSpace();
        if (get() != c)
            throw Damaged{};
    }

    // Passes over a string, or over a value up to its end: a whole list or
    // object, or a scalar up to the next separator. Whether it is well formed
    // is left to the JSON parser; the bytes passed over are appended to
    // capture when given.
    void skipValue(QByteArray* capture)
    {
        // depth counts brackets opened within this value. At depth 0, a closing bracket or
        // separator belongs to the enclosing value and is left unread.
        int depth = 0;
        for (;;) {
            const int c = peek();
            if (c < 0)
                throw Damaged{};
            if (c == '"') {
                // Strings are passed over whole, so that brackets, commas or blanks inside them do
                // not change depth or end the value.
                skipString(capture);
                if (depth == 0)
                    return;
                continue;
            }
            if (c == ']' || c == '}') {
                if (depth == 0)
                    return;
                take(capture);
                if (--depth == 0)
                    return;
                continue;
            }
            if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r'))
                return;
            if (c == '[' || c == '{')
                ++depth;
            take(capture);
        }
    }
    void skipString(QByteArray* capture)
    {
        take(capture);
        for (;;) {
            const int c = peek();
            if (c < 0)
                throw Damaged{};
            take(capture);
            if (c == '"')
                return;
            // The byte after a backslash is taken unexamined, so "\"" does not end the string.
            if (c == '\\') {
                if (peek() < 0)
                    throw Damaged{};
                take(capture);
            }
        }
    }

private:
    void take(QByteArray* capture)
    {
        if (capture) {
            // m_captured is never reset, so the limit covers every capture of the stream together.
            // With partBytes 1 MiB, two fields of 600 KiB each throw TooLarge.
            if (++m_captured > m_maxCapture)
                throw TooLarge{};
            *capture += m_buffer[m_at];
        }
        ++m_at;
    }
    bool fill()
    {
        // m_base advances before the buffer is refilled; a read of 0 bytes leaves an empty buffer
        // and reports the end.
        m_base += m_buffer.size();
        m_at = 0;
        m_buffer.resize(64 * 1024);
        const qint64 n = m_device.read(m_buffer.data(), m_buffer.size());
        if (n < 0)
            throw ReadFailed{};
        m_buffer.resize(n);
        return n > 0;
    }

    QIODevice& m_device;
    const qint64 m_maxCapture;
    qint64 m_captured = 0;  // all that was captured so far
    QByteArray m_buffer;
    qsizetype m_at = 0;
    qint64 m_base = 0;
};

}  // namespace

// A JSON value from its text.
QJsonValue parseValue(const QByteArray& text)
{
    QJsonParseError error;
    // The brackets let a scalar such as 12 parse as a list element; the size check refuses text
    // such as "1,2" that makes more than one element.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw Damaged{};
    return doc.array().at(0);
}

Top scanTop(QIODevice& device, const QString& listName, const TopLimits& limits)
{
    ByteStream in(device, limits.partBytes);
    Top top;
    bool listSeen = false;
    in.expect('{');
    in.skipSpace();
    if (in.peek() == '}') {
        in.get();
    } else {
        for (;;) {
            in.skipSpace();
            if (in.peek() != '"')
                throw Damaged{};
            QByteArray key;
            in.skipString(&key);
            // The key is decoded, so escaped characters in it compare correctly with listName.
            const QJsonValue name = parseValue(key);
            in.expect(':');
            in.skipSpace();
            if (name.toString() == listName) {
                if (listSeen)
                    throw Damaged{};
                listSeen = true;
                if (in.peek() == '[') {
                    top.hasList = true;
                    in.get();
                    in.skipSpace();
                    if (in.peek() == ']') {
                        in.get();
                    } else {
                        for (;;) {
                            in.skipSpace();
                            const qint64 start = in.pos();
                            in.skipValue(nullptr);
                            // An element is refused when it is longer than partBytes, or when the
                            // list already holds limits.elements entries.
                            if (in.pos() - start > limits.partBytes || qsizetype(top.list.size()) >= limits.elements)
                                throw TooLarge{};
                            top.list.emplace_back(start, in.pos() - start);
                            in.skipSpace();
                            const int c = in.get();
                            if (c == ']')
                                break;
                            if (c != ',')
                                throw Damaged{};
                        }
                    }
                } else {
                    // Not a list: kept as a value, and refused as one.
                    QByteArray value;
                    in.skipValue(&value);
                    // Parsed only to throw Damaged on malformed text; hasList stays false and the
                    // value is not kept.
                    parseValue(value);
                }
            } else {
                QByteArray value;
                in.skipValue(&value);
                // A key that appears twice is refused.
                if (top.fields.contains(name.toString()))
                    throw Damaged{};
                top.fields.insert(name.toString(), parseValue(value));
            }
            in.skipSpace();
            const int c = in.get();
            if (c == '}')
                break;
            if (c != ',')
                throw Damaged{};
        }
    }
    in.skipSpace();
    // Anything but blanks after the object's closing brace is refused.
    if (in.peek() >= 0)
        throw Damaged{};
    return top;
}

}  // namespace opx::print::detail
