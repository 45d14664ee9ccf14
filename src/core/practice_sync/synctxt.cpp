/*
 * Reads the text synchronisation format and applies it. The file's key=value lines set patient
 * columns, the fund and the eye measurement fields, and may add a new claim with its positions.
 * fncSyncTXT first checks for open windows, the mode parameter and the file. syncTxtData then does
 * the work inside guarded and a single HistoryAction. Values hold '|'-separated fields picked by
 * index through syncField. The Version entry turns on the title fields (15 and up) and the kerato
 * fields (13 and up), and forces the country for 13. Unknown patients go through fncSyncCheckPers
 * and the shared matchPatient.
 */
#include "core/claims/positions.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/infile.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "core/practice_sync/syncshared.h"
#include "core/store/claimstore.h"
#include "core/store/fundstore.h"
#include "core/store/patientstore.h"

#include <QDir>

#include <algorithm>

namespace opx {

using namespace syncdetail;

namespace {

// The source name handed to guarded for this format's run.
const QString kSource = QStringLiteral("frmMain/fncSyncTXT");

// Blanks at both ends removed, as the file's keys and values are read.
QString trimBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Only spaces are removed, not tabs, so "ID=\t5" keeps the tab in its value.
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from).toString();
}

// The keys of the format; a file with none of them is no synchronisation file.
const QStringList& knownKeys()
{
    // A file must contain at least one of these keys, spelt with this exact letter case, to be
    // accepted.
    static const QStringList keys = {
        QStringLiteral("Version"),      QStringLiteral("ID"),         QStringLiteral("Kunde"),
        QStringLiteral("Versicherter"), QStringLiteral("Kasse"),      QStringLiteral("KassID"),
        QStringLiteral("BrilleR"),      QStringLiteral("BrilleL"),    QStringLiteral("RefraktionR"),
        QStringLiteral("RefraktionL"),  QStringLiteral("KeratoRefR"), QStringLiteral("KeratoRefL"),
        QStringLiteral("KeratCLR"),     QStringLiteral("KeratCLL"),   QStringLiteral("Schein"),
        QStringLiteral("ScheinPosL"),   QStringLiteral("ScheinPosR"),
    };
    return keys;
}

// The entries of the text, line by line. The text is decoded once; keys and
// values are copied out of it, so the entries never hold more than the text.
SyncTxtEntries parseLines(QStringView view)
{
    SyncTxtEntries entries;
    qsizetype start = 0;
    // The bound is <= so the text after the last newline is read too; a text ending in "\n" yields
    // an empty last line, which has no '=' and adds nothing.
    while (start <= view.size()) {
        qsizetype end = view.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = view.size();
        QStringView line = view.mid(start, end - start);
        // Only a CR just before the LF is dropped; a CR elsewhere in the line stays in the key or
        // value.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The line is split at the first '=', so "Kunde = A=B " gives key "Kunde" and value "A=B";
        // a line without '=' is ignored.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            entries.values.insert(trimBlanks(line.left(eq)), trimBlanks(line.mid(eq + 1)));
        start = end + 1;
    }
    return entries;
}

QString left(const QString& text, int n)
{
    return text.left(n);
}

QVariant text(const QString& value)
{
    return QVariant(value);
}

QVariant nullText()
{
    // A null QVariant of string type, as opposed to text(""), which is an empty string that is not
    // null.
    return QVariant(QMetaType(QMetaType::QString));
}

// An EXTINFO line for a pair of which at least one side is not blank.
void addInfoLine(QString& info, const QString& label, const QString& right, const QString& leftEye, bool bars)
{
    // When both sides are blank nothing is added. Otherwise label "Refraktion", right "1|2", left
    // "3" and bars give "Refraktion R: 1, 2\t\t Refraktion L: 3\r\n".
    if (right.trimmed().isEmpty() && leftEye.trimmed().isEmpty())
        return;
    const auto shown = [bars](const QString& v) {
        return bars ? QString(v).replace(QLatin1Char('|'), QStringLiteral(", ")) : v;
    };
    info += label + QStringLiteral(" R: ") + shown(right) + QStringLiteral("\t\t ") + label + QStringLiteral(" L: ") +
            shown(leftEye) + QStringLiteral("\r\n");
}

}  // namespace

SyncTxtEntries parseSyncTxt(const QByteArray& bytes)
{
    return parseLines(decodeSyncText(bytes));
}

SyncTxtRead readSyncTxt(const QString& fileName, const QByteArray& bytes)
{
    SyncTxtRead read;
    read.refusal = emptyFileRefusal(fileName, bytes);
    // The checks run in order (blank, UTF-16, control characters, no known key), and the first
    // failing one is the refusal; UTF-16 is tested on the raw bytes before any decoding.
    if (read.refusal.isEmpty() && sniffText(bytes) == TextKind::Utf16)
        read.refusal = theSyncFile(fileName) + QStringLiteral(
                                                   " ist in UTF-16 geschrieben und wird nicht gelesen; erwartet wird "
                                                   "Text in Windows-1252 oder UTF-8.");
    if (!read.refusal.isEmpty())
        return read;
    // The text is decoded once and serves both the control-character check and the parse.
    const QString decoded = decodeSyncText(bytes);
    read.refusal = binaryRefusal(fileName, decoded);
    if (!read.refusal.isEmpty())
        return read;
    SyncTxtEntries entries = parseLines(decoded);
    const QStringList& keys = knownKeys();
    // Entries are moved into the result only when a known key is present, so a refused read always
    // has empty entries.
    if (std::none_of(keys.begin(), keys.end(), [&](const QString& key) { return entries.has(key); }))
        read.refusal = theSyncFile(fileName) + QStringLiteral(
                                                   " enthält keinen Eintrag des Synchronisationsformats (etwa ID= "
                                                   "oder Kunde=) und wird nicht gelesen.");
    else
        read.entries = std::move(entries);
    return read;
}

QString syncField(const QString& value, int n, QChar sep)
{
    if (n < 0)
        return QString();
    qsizetype from = 0;
    // Each pass skips one separator. For "Muster|Max||19800101" and n 3, the separators at 6, 10
    // and 11 leave from at 12, and "19800101" is returned; n 2 gives the empty field between 10
    // and 11.
    for (int i = 0; i < n; ++i) {
        from = value.indexOf(sep, from);
        if (from < 0)
            return QString();
        ++from;
    }
    const qsizetype to = value.indexOf(sep, from);
    return value.mid(from, to < 0 ? -1 : to - from);
}

SyncOutcome fncSyncTXT(AppContext& ctx, SyncHost& host, const QString& fileName)
{
    // Stops before touching the file: a beep and a status text only, with a default outcome that
    // has no refusal.
    if (host.otherWindowsOpen()) {
        host.beep();
        host.status(QStringLiteral("Keine Synchronisation wegen offener Formulare ..."));
        return {};
    }
    // Mode 0 switches synchronisation off, and the warning names parameter 254.
    if (ctx.params().syncMode() == 0) {
        ctx.prompter().warning(QStringLiteral("Hinweis"),
                               QStringLiteral("Die Synchronisation ist abgeschaltet! Parameter 254=0"));
        return {};
    }
    const SyncFileRead read = readSyncFile(fileName);
    // For a missing file the refusal is filled in but refusalShown stays false and nothing is
    // displayed; an empty name leaves even the refusal empty.
    if (!read.exists) {
        // No message: the practice system has not written a file.
        SyncOutcome outcome;
        if (!fileName.isEmpty())
            outcome.refusal = QStringLiteral("Die Synchronisationsdatei %1 ist nicht vorhanden.")
                                  .arg(QDir::toNativeSeparators(fileName));
        return outcome;
    }
    if (!read.error.isEmpty())
        return refuseSyncFile(ctx, read.error);
    return syncTxtData(ctx, host, fileName, read.bytes);
}

SyncOutcome syncTxtData(AppContext& ctx, SyncHost& host, const QString& fileName, const QByteArray& bytes)
{
    SyncOutcome outcome;
    // The lambda returns false at every early stop and true only at the end, which is also the
    // only place completed is set.
    guarded(ctx.errlog(), kSource, false, [&] {
        // One action named "Synchronisation" spans the whole run, including the merge action
        // saveSyncedPatient may open inside it.
        HistoryAction action(ctx.db(), QStringLiteral("Synchronisation"));
        host.status(QStringLiteral("Sync über File ") + fileName + QStringLiteral(" ..."));
        SyncTxtRead content = readSyncTxt(fileName, bytes);
        if (!content.refusal.isEmpty()) {
            outcome = refuseSyncFile(ctx, content.refusal);
            return false;
        }
        const SyncTxtEntries file = std::move(content.entries);
        int version = 0;
        // A missing or empty Version counts as 0, so no version-gated field is set. A value that
        // is not a number throws error 13, and the message quotes at most 50 characters of it.
        if (file.has(QStringLiteral("Version")) && !file.value(QStringLiteral("Version")).isEmpty()) {
            bool ok = false;
            version = file.value(QStringLiteral("Version")).toInt(&ok);
            if (!ok)
                throw OpxError(13, QStringLiteral("Die Version '") + left(file.value(QStringLiteral("Version")), 50) +
                                       QStringLiteral("' der Synchronisationsdatei ist keine ganze Zahl."));
        }
        const QString extId = file.value(QStringLiteral("ID"));
        const QString kunde = file.value(QStringLiteral("Kunde"));

        Database& db = ctx.db();
        PatientStore patients(db);
        // The external ID is tried first; the name matching with its dialogs runs only when it
        // finds no patient, and its 0 ends the run incomplete.
        int pid = patients.byExternalId(extId);
        bool linked = false;
        if (pid == 0) {
            pid = fncSyncCheckPers(ctx, host, kunde, QLatin1Char('|'), &linked);
            if (pid == 0)
                return false;
        }
        // A patient gone between matching and reading raises error 3021.
        std::optional<PatientSyncRow> found = patients.syncRow(pid);
        if (!found)
            throw OpxError(3021, QStringLiteral("Der Patient %1 ist nicht mehr vorhanden.").arg(pid));
        // read keeps the row as loaded while p is changed, so saveSyncedPatient can write only the
        // columns that differ.
        const PatientSyncRow read = *found;
        PatientSyncRow& p = *found;
        outcome.pid = pid;
        p.datanl = ctx.clock().today();
        p.extId = text(extId);

        // The stored names are the default; Kunde's names replace them when Kunde is given, and
        // the result is used in the claim question.
        QString displayName = textOf(p.pnname) + QLatin1Char(' ') + textOf(p.pvname);
        const auto field = [](const QString& value, int n) { return syncField(value, n); };
        if (!kunde.isEmpty()) {
            // Kunde fields used: 0 and 1 the names, 3 the birth date through fncDC8toDC10, 4 the
            // sex, 5 to 10 address, phone, number and country, 11 the title; field 2 is not read.
            p.pnname = text(left(field(kunde, 0), 50));
            p.pvname = text(left(field(kunde, 1), 50));
            p.pgebdc10 = text(fncDC8toDC10(field(kunde, 3)));
            // Only the first letter counts: "M" stores "1", "W" stores "2", and anything else
            // keeps the stored value.
            const QString sex = field(kunde, 4).left(1);
            if (sex == QLatin1String("M"))
                p.pgesch = text(QStringLiteral("1"));
            else if (sex == QLatin1String("W"))
                p.pgesch = text(QStringLiteral("2"));
            p.pstrasse = text(left(field(kunde, 5), 30));
            p.pplz = text(left(field(kunde, 6), 8));
            p.port = text(left(field(kunde, 7), 20));
            p.ptel = text(left(field(kunde, 8), 20));
            p.psvnr = text(left(field(kunde, 9), 4));
            p.pland = text(left(field(kunde, 10), 3));
            if (version >= 15)
                p.ptitel = text(left(field(kunde, 11), 20));
            displayName = field(kunde, 0) + QLatin1Char(' ') + field(kunde, 1);
            const QString land = textOf(p.pland);
            // An empty or "0" country becomes "AUT"; a version 13 file always gets "AUT", whatever
            // field 10 holds.
            if (land.isEmpty() || land == QLatin1String("0") || version == 13)
                p.pland = text(QStringLiteral("AUT"));
        }

        const QString versicherter = file.value(QStringLiteral("Versicherter"));
        if (!versicherter.isEmpty()) {
            p.vnname = text(left(field(versicherter, 0), 50));
            p.vvname = text(left(field(versicherter, 1), 50));
            p.vgebdc10 = text(fncDC8toDC10(field(versicherter, 3)));
            p.vsvnr = text(left(field(versicherter, 9), 4));
            p.vdiegeb = text(left(field(versicherter, 10), 49));
            if (version >= 15)
                p.vtitel = text(left(field(versicherter, 12), 20));
        } else {
            // Without Versicherter the listed insured columns become empty strings, not nulls;
            // vdiegeb keeps its stored value.
            for (QVariant PatientSyncRow::*column :
                 {&PatientSyncRow::vnname, &PatientSyncRow::vvname, &PatientSyncRow::vtitel, &PatientSyncRow::vgebdc10,
                  &PatientSyncRow::vsvnr})
                p.*column = text(QString(QLatin1String("")));
        }

        int kassId = 0;
        // The "Kasse" key wins whenever present, even with an empty value; "KassID" is read only
        // when there is no Kasse key at all.
        const QString kasse = file.has(QStringLiteral("Kasse")) ? file.value(QStringLiteral("Kasse"))
                                                                : file.value(QStringLiteral("KassID"));
        if (!kasse.isEmpty()) {
            const QString code = field(kasse, 0);
            if (!code.isEmpty()) {
                // A fund found or picked replaces the stored one; otherwise the stored fund stays
                // and is used for the claim. When the code is empty, the claim gets fund 0.
                const int fund = fundForCode(ctx, host, code);
                if (fund != 0)
                    p.kassId = fund;
                kassId = p.kassId.isNull() ? 0 : p.kassId.toInt();
            }
            const int category = leadingNumber(field(kasse, 1));
            // A missing or non-numeric category becomes 1, and the exemption number goes into both
            // columns; both are set whenever Kasse is not empty.
            p.svKatNr = category == 0 ? 1 : category;
            const int exempt = leadingNumber(field(kasse, 2));
            p.rezGebFrei = exempt;
            p.kzNoSb = exempt;
        }

        const QString brilleR = file.value(QStringLiteral("BrilleR"));
        const QString brilleL = file.value(QStringLiteral("BrilleL"));
        const QString refR = file.value(QStringLiteral("RefraktionR"));
        const QString refL = file.value(QStringLiteral("RefraktionL"));
        // These four columns are overwritten on every run, even with empty values, and are not cut
        // to a length, unlike the kerato values, which are cut to 100.
        p.brilleR = text(brilleR);
        p.brilleL = text(brilleL);
        p.refraktionR = text(refR);
        p.refraktionL = text(refL);
        QString info;
        // Spectacle values are shown as written; the others have each '|' turned into ", ".
        addInfoLine(info, QStringLiteral("Brille"), brilleR, brilleL, false);
        addInfoLine(info, QStringLiteral("Refraktion"), refR, refL, true);
        if (version >= 13) {
            const QString keratoR = file.value(QStringLiteral("KeratoRefR"));
            const QString keratoL = file.value(QStringLiteral("KeratoRefL"));
            const QString clR = file.value(QStringLiteral("KeratCLR"));
            const QString clL = file.value(QStringLiteral("KeratCLL"));
            p.keratoRefR = text(left(keratoR, 100));
            p.keratoRefL = text(left(keratoL, 100));
            p.keratClR = text(left(clR, 100));
            p.keratClL = text(left(clL, 100));
            addInfoLine(info, QStringLiteral("KeratoRef"), keratoR, keratoL, true);
            addInfoLine(info, QStringLiteral("KeratCL"), clR, clL, true);
        }
        // With no line at all, EXTINFO is stored as null rather than as an empty string.
        p.extInfo = info.isEmpty() ? nullText() : text(info);
        saveSyncedPatient(ctx, read, p, linked);

        int openScheinId = 0;
        // A declined question returns 0; no claim data is applied, but the run still completes and
        // reloads the list without positioning.
        const int scheinId = offerClaim(ctx, pid, kassId, displayName, openScheinId);
        if (scheinId != 0) {
            outcome.scheinId = scheinId;
            ClaimStore claims(db);
            const QString schein = file.value(QStringLiteral("Schein"));
            if (!schein.isEmpty()) {
                const QString vdat = field(schein, 1);
                // xDctoDate may give a date, a date-time or another value, and asDate turns
                // anything else into no date.
                const QVariant vdatValue = xDctoDate(vdat);
                const QVariant bewValue = xDctoDate(field(schein, 2));
                const auto asDate = [](const QVariant& v) -> std::optional<QDate> {
                    if (v.metaType().id() == QMetaType::QDate)
                        return v.toDate();
                    if (v.metaType().id() == QMetaType::QDateTime)
                        return v.toDateTime().date();
                    return std::nullopt;
                };
                // Field 0 passes through leadingNumber, so a non-number is stored as "0"; the flag
                // tells whether field 1 was non-blank.
                claims.setExternalFields(scheinId, QString::number(leadingNumber(field(schein, 0))),
                                         !vdat.trimmed().isEmpty(), asDate(vdatValue), asDate(bewValue),
                                         field(schein, 3));
            }
            bool anyPosition = false;
            FundStore funds(db);
            // The left position is added before the right one, and a key that is present but empty
            // still causes the position text to be rebuilt.
            for (const QString& key : {QStringLiteral("ScheinPosL"), QStringLiteral("ScheinPosR")}) {
                if (!file.has(key))
                    continue;
                anyPosition = true;
                const QString pos = file.value(key);
                if (pos.isEmpty())
                    continue;
                // The external ID in field 0 is looked up among kassId's positions, and an unknown
                // one is skipped silently; a missing or non-positive quantity becomes 1.
                const int kassLeistId = funds.positionByExternalId(kassId, field(pos, 0));
                int quantity = leadingNumber(field(pos, 1));
                if (quantity <= 0)
                    quantity = 1;
                if (kassLeistId != 0)
                    fncScheinPosAdd(ctx, scheinId, kassId, quantity, kassLeistId);
            }
            if (anyPosition)
                claims.setPositionText(scheinId, fncGetPosText(ctx, scheinId));
        }

        host.bringToFront();
        host.status(QStringLiteral("Lade Scheinliste ..."));
        // This is the same as scheinId, so it is 0 when no claim was created.
        outcome.shownScheinId = scheinId;
        host.reloadClaimList(scheinId);
        host.status(QStringLiteral("Sync fertig."));
        outcome.completed = true;
        return true;
    });
    return outcome;
}

int fncSyncCheckPers(AppContext& ctx, SyncHost& host, const QString& kunde, QChar sep, bool* linked)
{
    if (linked)
        *linked = false;
    return guarded(ctx.errlog(), QStringLiteral("frmMain/fncSyncCheckPers"), 0, [&] {
        // A Kunde value without the separator, an empty one included, returns 0 before any dialog
        // and so stops the synchronisation.
        if (!kunde.contains(sep))
            return 0;
        // Fields 0 and 1 give the names; field 3, converted to the 10-character date text, appears
        // in the questions.
        return matchPatient(ctx, host, syncField(kunde, 0, sep), syncField(kunde, 1, sep),
                            fncDC8toDC10(syncField(kunde, 3, sep)), linked);
    });
}

}  // namespace opx
