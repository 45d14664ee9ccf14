#pragma once

#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <string>

namespace opx {

class Clock;
class Prompter;

// An unexpected error inside the core. It carries an error number and a German
// text; its description, "number/text", is what the box shows. A detail (the
// original text of a failing library or tool) goes only into the error log
// line, after the description.
class OpxError : public std::exception {
public:
    OpxError(int number, QString text, QString detail = QString());

    int number() const { return m_number; }
    const QString& text() const { return m_text; }
    const QString& detail() const { return m_detail; }
    QString description() const;
    // What the error log records: the description and, when there is one, the detail.
    QString logDescription() const;
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_text;
    QString m_detail;
    std::string m_what;
};

// Error numbers kept from the older program so that log lines stay comparable.
namespace err {
inline constexpr int InvalidArgument = 5;    // "Ungültiger Prozeduraufruf oder ungültiges Argument"
inline constexpr int OutOfMemory = 7;        // "Nicht genügend Speicher"
inline constexpr int TypeMismatch = 13;      // "Typen unverträglich"
inline constexpr int FileNotFound = 53;      // "Datei nicht gefunden"
inline constexpr int DiskFull = 61;          // "Datenträger voll"
inline constexpr int PermissionDenied = 70;  // "Zugriff verweigert"
inline constexpr int PathFileAccess = 75;    // "Fehler beim Zugriff auf Pfad/Datei"
inline constexpr int PathNotFound = 76;      // "Pfad nicht gefunden"
}  // namespace err

// The error log: fncErr shows the error and appends one line to opx.err.
class ErrorLog {
public:
    ErrorLog(QString logPath, QString title, Prompter& prompter, const Clock& clock);

    // Shows "Die angeforderte Funktion kann nicht ausgeführt werden: ..." and
    // then appends the log line. A failure to write the log is shown once more
    // under the source ModOPX/fncErr and not retried.
    void fncErr(const QString& source, const QString& description);
    // The same, with a log line that says more than the box (logged).
    void fncErr(const QString& source, const QString& description, const QString& logged);

    // Reports a caught exception under the given source.
    void report(const QString& source, const std::exception& e);
    // Appends the log line alone, for a refusal the user has already been told
    // about in plain words. A failure to write the log is shown as above.
    void record(const QString& source, const QString& logged);

    const QString& path() const { return m_path; }

    // The line as it is written, without its CR LF.
    static QString logLine(const QDateTime& at, const QString& title, const QString& source,
                           const QString& description);

private:
    QString m_path;
    QString m_title;
    Prompter& m_prompter;
    const Clock& m_clock;
};

// Runs body; an exception is reported under source and fail is returned.
// This is the boundary where an operation's unexpected errors end.
template <typename R, typename F>
R guarded(ErrorLog& log, const QString& source, R fail, F&& body)
{
    try {
        return std::invoke(std::forward<F>(body));
    } catch (const std::exception& e) {
        log.report(source, e);
    } catch (...) {
        log.fncErr(source, QStringLiteral("0/Unbekannter Fehler"));
    }
    return fail;
}

}  // namespace opx
