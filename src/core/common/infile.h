#pragma once

// Opening a file from outside the program (chosen by the user, delivered by a
// fund or another program) for reading: only a regular file is opened, so that
// a pipe cannot stop the program and a device cannot feed it without end, and
// only up to a size the reader names.

#include <QByteArrayView>
#include <QString>

#include <memory>

#include <sys/types.h>

class QFile;

namespace opx {

// Why a file was not opened.
enum class InFileProblem {
    None,
    Missing,      // nothing is there
    NotRegular,   // a folder, a pipe, a device or a socket
    NotReadable,  // no permission, or the system refused the opening
    Empty,
    TooLarge,
};

struct InFile {
    std::unique_ptr<QFile> file;  // open for reading when problem is None
    qint64 size = 0;              // the size when it was opened
    InFileProblem problem = InFileProblem::None;
    QString message;  // German, naming the file and the reason; empty when opened

    explicit operator bool() const { return problem == InFileProblem::None; }
};

// Opens path for reading when it is a regular file of 1 to maxBytes bytes. The
// file is opened without waiting (a pipe would block the opening) and checked
// as what was opened, not as what the name pointed to before; reading then
// blocks as usual.
InFile openInFile(const QString& path, qint64 maxBytes);

// What stands at a path instead of a regular file, for a refusal: "ein
// Ordner", "eine benannte Pipe (FIFO)", "ein Gerät", "ein Socket", "ein
// Verweis (symbolischer Link)" (from lstat).
QString nonRegularKind(mode_t mode);

// A size for messages: "512 Bytes", "1,5 MB", "32 MB".
QString fileSizeText(qint64 bytes);

// What the first bytes of a file that should be Windows-1252 text show.
enum class TextKind {
    Plain,   // no sign of anything else
    Utf16,   // UTF-16, with or without its byte-order mark
    Binary,  // NUL bytes, as text never holds
};
TextKind sniffText(QByteArrayView head);
// How many bytes sniffText needs at most.
inline constexpr qsizetype kSniffBytes = 4096;

// "Die Datei '<path>' ist in UTF-16 geschrieben; eine <kind> muss ..." for
// Utf16, "Die Datei '<path>' enthält Binärdaten (Nullbytes) und ist keine
// <kind>." for Binary; kind is a feminine noun such as "Tarifdatei". Without a
// path the sentence speaks of "Die Datei".
QString textKindMessage(TextKind kind, const QString& path, const QString& fileKind);
// Why a file in which no record was found is not of its kind: its start held
// NUL bytes (head Binary, the message of textKindMessage), or "Die Datei
// '<path>' ist keine <kind>: Sie enthält keinen Satz, den das Programm kennt."
QString noRecordMessage(TextKind head, const QString& path, const QString& fileKind);

}  // namespace opx
