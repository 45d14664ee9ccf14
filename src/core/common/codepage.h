#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace opx {

// Text files exchanged with the practice, the funds and older installations are
// single-byte Windows-1252. A character the code page lacks becomes its letter
// without the diacritic (ć → c, Ł → L, ő → o), or "?" when it has no such
// letter; a character outside the Basic Multilingual Plane becomes one "?".
// Every character of the text is therefore exactly one byte of the file.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

// The text as Windows-1252 can hold it, one character for each character of
// the text (a surrogate pair counts as one): what toCp1252 writes, as text.
// Fixed-width fields are cut after folding, so that their width in bytes is
// their width in characters.
QString cp1252Fold(QStringView text);
// True when the text is Latin-1 without C1 controls: it is written as it is,
// and folding would not change it.
bool cp1252Latin1(QStringView text);

// Encodes texts one after the other with one converter, each exactly as
// toCp1252 encodes it alone; for writing many lines.
class Cp1252Encoder {
public:
    Cp1252Encoder();
    QByteArray encode(const QString& text);

private:
    QStringEncoder m_encoder;
};

// Decodes texts one after the other with one converter, each exactly as
// fromCp1252 decodes it alone; for reading many lines.
class Cp1252Decoder {
public:
    Cp1252Decoder();
    QString decode(QByteArrayView bytes);

private:
    QStringDecoder m_decoder;
};

}  // namespace opx
