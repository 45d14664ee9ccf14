/*
 * Lists, removes and copies archived billing files. archiveEntries and removeBilling work on the
 * database stores, and billingFilePeriod reads the period from a file's first records. The
 * transfer functions (to diskette or a chosen folder, to a given folder, to the ELDA send folder)
 * resolve a plain file name inside the billing folder, refuse to copy a file onto itself, then
 * write with writeCopy and verify with readBack, directly or through fncDHHFileCopy. Copying
 * without the envelope drops the records of kinds "00" and "99". The fnc entry points run under
 * guarded, so an exception ends as an error-log report and false.
 */
#include "core/billing/archive.h"

#include "core/common/chooser.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/files.h"
#include "core/common/folders.h"
#include "core/common/privatefile.h"
#include "core/common/prompter.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/responses/responses.h"
#include "core/store/billingstore.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace opx {

namespace {

const QString kHint = QStringLiteral("Hinweis");
const QString kNotTransferred = QStringLiteral("Die Datei konnte nicht übertragen werden!");
const QString kOntoItself = QStringLiteral("Die Datei kann nicht auf sich selber kopiert werden!");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The archive's file names name a file of the billing-file folder, never a
// path leading out of it.
bool isPlainFileName(const QString& name)
{
    // Any slash or backslash and the two dot names are rejected, so QDir::filePath cannot leave
    // the billing folder: "../x" and "a\\b" are refused, "x.dat" passes.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QStringLiteral(".") && name != QStringLiteral("..");
}

bool refuseBadName(AppContext& ctx, const QString& name)
{
    // Returns true when the name is refused, after the warning, so callers can simply return
    // false.
    if (isPlainFileName(name))
        return false;
    ctx.prompter().warning(kHint, QStringLiteral("Ungültiger Dateiname '") + name + QStringLiteral("'!"));
    return true;
}

// The billing file of that name in the billing-file folder; std::nullopt after
// the message when the name is not a plain file name or the file is missing.
std::optional<QString> archivedFile(AppContext& ctx, const QString& fileName)
{
    if (refuseBadName(ctx, fileName))
        return std::nullopt;
    const QString source = QDir(ctx.billingFolder()).filePath(fileName);
    if (!QFileInfo(source).isFile()) {
        ctx.prompter().warning(kHint, QStringLiteral("Datei '") + shown(source) + QStringLiteral("' nicht vorhanden!"));
        return std::nullopt;
    }
    return source;
}

// The same file, whatever the spelling of the folder (links, "..").
bool samePath(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    // File names are compared first, and different names never count as the same file. Only the
    // folders are made canonical, because the target file need not exist yet.
    if (fa.fileName() != fb.fileName())
        return false;
    const QString da = QFileInfo(fa.absolutePath()).canonicalFilePath();
    const QString db = QFileInfo(fb.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist. In that case the cleaned
    // absolute paths are compared, so "/a/b/../c/x" matches "/a/c/x".
    if (da.isEmpty() || db.isEmpty())
        return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
    return da == db;
}

QByteArray readWhole(const QString& path)
{
    QFile in(path);
    // An open failure and a read error both throw a read fileError, so a partial read is never
    // passed on as the whole file.
    if (!in.open(QIODevice::ReadOnly))
        throw fileError(in, FileAccess::Read);
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw fileError(in, FileAccess::Read);
    return bytes;
}

// Writes the copy in one piece; the bytes written, or std::nullopt when the
// copy is refused (no source, no ELDA envelope). Throws OpxError when the
// target cannot be written.
std::optional<QByteArray> writeCopy(AppContext& ctx, const QString& source, const QString& target, bool withEnvelope)
{
    // A missing source gives nullopt without a message; the callers' "not transferred" warning
    // covers it.
    if (!QFileInfo(source).isFile())
        return std::nullopt;
    QByteArray content = readWhole(source);
    if (withEnvelope) {
        // With the envelope, the file must begin with "00". A file of zero or one byte gets past
        // this check and is copied as it is.
        if (content.size() >= 2 && !content.startsWith("00")) {
            ctx.prompter().warning(kHint, QStringLiteral("Diese Datei enthält keine ELDA-Kennung! Eine Übertragung "
                                                         "per ELDA ist daher nicht möglich."));
            return std::nullopt;
        }
    } else {
        // Without the envelope, the stripped bytes are what gets written and returned, so readBack
        // compares against them and not against the source.
        content = withoutEnvelope(content);
    }
    PrivateSaveFile out(target);
    out.open();
    // A short write throws before commit(), so commit is reached only after every byte was
    // written.
    if (out.device().write(content) != content.size()) {
        // The file device's own error is used when the device is a QFileDevice; otherwise a
        // generic write error naming the target is thrown.
        if (auto* file = dynamic_cast<QFileDevice*>(&out.device()))
            throw fileError(*file, FileAccess::Write);
        throw OpxError(err::PathFileAccess, QStringLiteral("Fehler beim Schreiben von ") + shown(target));
    }
    out.commit();
    return content;
}

// Reads the copy back; throws OpxError when it does not hold what was written.
void readBack(const QString& target, const QByteArray& written)
{
    // The whole target is read again and compared with the returned bytes, so a target that was
    // cut short or changed fails the transfer.
    if (readWhole(target) != written)
        throw OpxError(err::PathFileAccess,
                       QStringLiteral("Die Datei ") + shown(target) + QStringLiteral(" weicht vom Original ab"));
}

}  // namespace

std::vector<ArchiveEntry> archiveEntries(AppContext& ctx)
{
    Database& db = ctx.db();
    const FundStore funds(db);
    const ClaimStore claims(db);
    std::vector<ArchiveEntry> out;
    // Each billing is moved into its entry. fundName stays empty when the fund no longer exists,
    // and claims counts the claims billed under that billing's number.
    for (Billing& b : BillingStore(db).archived()) {
        ArchiveEntry e;
        if (const std::optional<Fund> f = funds.find(b.kassId))
            e.fundName = f->kbez;
        e.claims = claims.countBilledBy(b.kassAbrId);
        e.billing = std::move(b);
        out.push_back(std::move(e));
    }
    return out;
}

QString billingFilePeriod(AppContext& ctx, const QString& fileName)
{
    if (!isPlainFileName(fileName))
        return {};
    QFile in(QDir(ctx.billingFolder()).filePath(fileName));
    // A bad name, a missing file or an open failure gives an empty string with no message.
    if (!QFileInfo(in.fileName()).isFile() || !in.open(QIODevice::ReadOnly))
        return {};
    // The SA00 is the first record after the envelope's start.
    for (int i = 0; i < 3 && !in.atEnd(); ++i) {
        const QString line = QString::fromLatin1(in.readLine(256));
        if (line.startsWith(QStringLiteral("00")) || line.mid(20, 2) != QStringLiteral("00"))
            continue;
        const HRSA00 sa00 = fncHRReadSA00(line);
        // Period P and year Y come back as "P/Y".
        return sa00.period + QLatin1Char('/') + sa00.year;
    }
    return {};
}

std::optional<int> removeBilling(AppContext& ctx, int kassAbrId)
{
    Database& db = ctx.db();
    HistoryAction action(db, QStringLiteral("Abrechnung Nr. %1 entfernt").arg(kassAbrId));
    Transaction tx(db);
    // Claims are unmarked first, inside the same transaction. If no billing row is removed, commit
    // is never reached, so the unmarking does not stay. On success the count from unmarkBilled is
    // returned.
    const int returned = ClaimStore(db).unmarkBilled(kassAbrId);
    if (BillingStore(db).removeBilling(kassAbrId) == 0)
        return std::nullopt;  // rolled back: no stored billing has the number
    tx.commit();
    return returned;
}

bool fncAbrDel(AppContext& ctx, int kassAbrId)
{
    return guarded(ctx.errlog(), QStringLiteral("frmAbrechnungListe/fncDel"), false, [&] {
        // Answering "no" returns false, just like a failure does.
        if (!ctx.prompter().yesNo(QStringLiteral("Ihre Wahl ..."),
                                  QStringLiteral("Soll diese Abrechnung wirklich entfernt werden?")))
            return false;
        return removeBilling(ctx, kassAbrId).has_value();
    });
}

QByteArray withoutEnvelope(const QByteArray& content)
{
    QByteArray out;
    out.reserve(content.size());
    qsizetype start = 0;
    // The input is split on LF and a trailing CR is cut, so LF and CRLF input both work; the
    // output always uses CRLF.
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArray line = content.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        // start moves past the LF. A last line without an LF sets end to size, which ends the
        // loop.
        start = end + 1;
        // The kind is the first two bytes padded with "0". A line "9" gives "90" and is kept,
        // while "0" and an empty line both give "00" and are dropped.
        const QByteArray kind = (line.left(2) + "00").left(2);
        if (kind == "00" || kind == "99")
            continue;
        out += line;
        out += "\r\n";
    }
    return out;
}

bool fncDHHFileCopy(AppContext& ctx, const QString& source, const QString& target, bool withEnvelope)
{
    return guarded(ctx.errlog(), QStringLiteral("ModDHH/fncDHHFileCopy"), false, [&] {
        // A refused copy returns false without an exception. A write or read-back failure throws,
        // and guarded logs it and returns false.
        const std::optional<QByteArray> written = writeCopy(ctx, source, target, withEnvelope);
        if (!written)
            return false;
        readBack(target, *written);
        return true;
    });
}

bool fncDHHToDisk(AppContext& ctx, const QString& fileName)
{
    const QString where = QStringLiteral("ModDHH/fncDHHToDisk");
    return guarded(ctx.errlog(), where, false, [&] {
        const std::optional<QString> archived = archivedFile(ctx, fileName);
        if (!archived)
            return false;
        const QString& source = *archived;
        Prompter& prompter = ctx.prompter();
        QString folder;
        // The folder "Kopien" used while no copy target is set up is made on
        // first use; it keeps the copies made, so it need not be empty.
        const bool copyFolder = storedFolder(ctx, ExchangeFolder::Copies).trimmed().isEmpty();
        // When no copy target is stored, the Kopien folder is prepared before anything else, and a
        // failure there ends the transfer.
        if (copyFolder && !prepareFolder(ctx, ExchangeFolder::Copies))
            return false;
        if (fncDriveReady(ctx, QLatin1Char('a'))) {
            folder = ctx.diskettePath();
            // The diskette must be empty only while a copy target is stored.
            if (!copyFolder && !QDir(folder).entryList(QDir::Files).isEmpty()) {
                prompter.warning(QStringLiteral("Achtung"),
                                 QStringLiteral("Die im Laufwerk befindliche Diskette ist nicht leer!\nBitte verwenden "
                                                "Sie eine neue Diskette oder formatieren Sie diese Diskette!\n\nDer "
                                                "Vorgang wird abgebrochen."));
                return false;
            }
        } else {
            if (!prompter.yesNo(QStringLiteral("Ihre Wahl ..."),
                                QStringLiteral("Das Diskettenlaufwerk ist nicht bereit! Wollen Sie die Datei an "
                                               "einem anderen Ort speichern?")))
                return false;
            // The folder dialog starts at the source file; a cancel or an empty choice ends with
            // false and no message.
            const std::optional<QString> chosen =
                ctx.chooser().chooseFolder(QStringLiteral("Verzeichnis wählen"), source);
            if (!chosen || chosen->isEmpty())
                return false;
            folder = *chosen;
        }
        const QString target = QDir(folder).filePath(fileName);
        if (samePath(source, target)) {
            prompter.warning(kHint, kOntoItself);
            return false;
        }
        // The value of parameter 273 picks the copy form: "1" keeps the envelope and "0" strips
        // it. Any other value leaves written empty. Write errors are logged here instead of being
        // thrown, so the user gets the same "not transferred" warning either way.
        const QString p273 = ctx.params().get(273);
        std::optional<QByteArray> written;
        if (p273 == QStringLiteral("0") || p273 == QStringLiteral("1")) {
            try {
                written = writeCopy(ctx, source, target, p273 == QStringLiteral("1"));
            } catch (const std::exception& e) {
                ctx.errlog().report(QStringLiteral("ModDHH/fncDHHFileCopy"), e);
            }
        }
        if (!written) {
            prompter.warning(kHint, kNotTransferred);
            return false;
        }
        try {
            // A read-back mismatch is shown with its text rather than only being logged.
            readBack(target, *written);
        } catch (const OpxError& e) {
            prompter.warning(kHint, kNotTransferred + QStringLiteral("\nFehler: ") + e.text());
            return false;
        }
        prompter.information(kHint, QStringLiteral("Die Datei wurde erfolgreich übertragen! Sie können die Diskette "
                                                   "aus dem Laufwerk entfernen."));
        return true;
    });
}

bool fncDHHToFolder(AppContext& ctx, const QString& fileName, const QString& folder, bool withEnvelope)
{
    return guarded(ctx.errlog(), QStringLiteral("ModDHH/fncDHHToFolder"), false, [&] {
        const std::optional<QString> archived = archivedFile(ctx, fileName);
        if (!archived)
            return false;
        const QString& source = *archived;
        Prompter& prompter = ctx.prompter();
        // The folder must already exist; unlike the copy and ELDA folders, it is not created here.
        if (!QFileInfo(folder).isDir()) {
            prompter.warning(
                kHint, QStringLiteral("Das Verzeichnis '") + shown(folder) + QStringLiteral("' existiert nicht!"));
            return false;
        }
        const QString target = QDir(folder).filePath(fileName);
        if (samePath(source, target)) {
            prompter.warning(kHint, kOntoItself);
            return false;
        }
        // fncDHHFileCopy logs its own errors; this adds the warning the user sees.
        if (!fncDHHFileCopy(ctx, source, target, withEnvelope)) {
            prompter.warning(kHint, kNotTransferred);
            return false;
        }
        return true;
    });
}

bool fncDHHToELDA(AppContext& ctx, const QString& fileName)
{
    return guarded(ctx.errlog(), QStringLiteral("ModDHH/fncDHHToELDA"), false, [&] {
        if (refuseBadName(ctx, fileName))
            return false;
        // While no send folder is set, "ELDA/senden" under the program folder.
        const bool isDefault = storedFolder(ctx, ExchangeFolder::EldaSend).trimmed().isEmpty();
        // p203 is used only for the folder check and the final message; in both cases the target
        // comes from folderPath.
        const QString p203 =
            isDefault ? QDir::toNativeSeparators(defaultFolder(ctx, ExchangeFolder::EldaSend)) : ctx.params().get(203);
        if (isDefault ? !prepareFolder(ctx, ExchangeFolder::EldaSend) : !fncCheckFolder(ctx, p203))
            return false;
        // The source's existence is not checked here. A missing file makes writeCopy return
        // nullopt, which ends in the "not transferred" warning.
        const QString source = QDir(ctx.billingFolder()).filePath(fileName);
        const QString target = QDir(folderPath(ctx, ExchangeFolder::EldaSend)).filePath(fileName);
        Prompter& prompter = ctx.prompter();
        if (samePath(source, target)) {
            prompter.warning(kHint, kOntoItself);
            return false;
        }
        // The envelope is always kept here. A file that does not start with "00" gets the ELDA
        // warning and then this second warning.
        if (!fncDHHFileCopy(ctx, source, target, true)) {
            prompter.warning(kHint, kNotTransferred);
            return false;
        }
        prompter.information(kHint, QStringLiteral("Die Datei wurde erfolgreich ins ELDA-Verzeichnis '") + p203 +
                                        QStringLiteral("' übertragen!"));
        return true;
    });
}

}  // namespace opx
