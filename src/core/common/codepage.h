#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace opx {

// Text files exchanged with the practice, the funds and older installations are
// single-byte Windows-1252. Every writer of such a file goes through toCp1252 or
// Cp1252Encoder: a letter the code page lacks becomes its Latin transliteration
// (ICU's "Any-Latin; Latin-ASCII": Иванов → Ivanov, Παπαδόπουλος → Papadopoulos,
// Łukasz → Lukasz), while every character the code page has (ä, ß, é, š, ž, €)
// stays as it is. What has no Latin form becomes "?", a character outside the
// Basic Multilingual Plane one "?". The file never holds the converter's
// substitute byte 0x1A.
QByteArray toCp1252(const QString& text);
QString fromCp1252(const QByteArray& bytes);

// The text as Windows-1252 can hold it: what toCp1252 writes, as text. A
// transliteration may be longer or shorter than what it stands for (Щ → Shch),
// so fixed-width fields are cut after folding, which makes their width in
// bytes their width in characters.
QString cp1252Fold(QStringView text);
// True when the code page holds every character of the text: folding would not
// change it.
bool cp1252Holds(QStringView text);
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
