/*
 * Takes a practice-system XML sync file into the patient table. fncSyncXML checks the sync switch
 * and reads the file. syncXmlData then loads the document, finds or matches the patient, and
 * overwrites the stored row with the patient, insured-person, health-insurance and eye-measurement
 * values. It saves the row, offers a claim and has the host reload its claim list. Every field is
 * read by XPath through xSelNode, which yields the text of the last matching node, or an empty
 * text when none matches. Status texts sent to the host mark each stage.
 */
#include "core/claims/positions.h"
#include "core/common/clock.h"
#include "core/common/context.h"
#include "core/common/error.h"
#include "core/common/prompter.h"
#include "core/common/values.h"
#include "core/data/database.h"
#include "core/data/params.h"
#include "core/practice_sync/sync.h"
#include "core/practice_sync/syncshared.h"
#include "core/practice_sync/xmlread.h"
#include "core/store/patientstore.h"

namespace opx {

using namespace syncdetail;

namespace {

// Source name passed to guarded for the whole of syncXmlData.
const QString kSource = QStringLiteral("frmMain/fncSyncXML");

QString node(const SyncXmlDoc& doc, const char* path)
{
    return xSelNode(doc, QString::fromLatin1(path));
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A null QVariant typed as QString, unlike the empty strings written elsewhere.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

QVariant dateValue(const std::optional<QDate>& date)
{
    // A missing date becomes a null QDate-typed QVariant rather than an invalid date.
    return date ? QVariant(*date) : QVariant(QMetaType(QMetaType::QDate));
}

// An SV number of other than ten characters becomes "0000" and the birth date
// as "ddmmyy", of which the last ten characters count.
QString completedSvnr(const QString& svnr, const QString& birthText)
{
    // A nine-character number is replaced entirely, not padded. When fncDC10toDC6 yields nothing,
    // the result is just "0000", which the later ten-character checks treat as no usable number.
    if (svnr.size() == 10)
        return svnr;
    const QString full = QStringLiteral("0000") + fncDC10toDC6(birthText).value_or(QString());
    return full.right(10);
}

void missingBirthDate(Prompter& prompter, const QString& whose)
{
    prompter.warning(QStringLiteral("ZOR3-Achtung"),
                     QStringLiteral("Das Geburtsdatum des ") + whose +
                         QStringLiteral("\nwurde von der Schnittstelle nicht übergeben!\n\n"
                                        "Bitte Geb.Datum und SVNR manuell prüfen!"));
}

// Only "M" and "W" are mapped, to "1" and "2". Any other or empty gender keeps the stored value.
QVariant sexCode(const QString& gender, const QVariant& current)
{
    if (gender == QLatin1String("M"))
        return QStringLiteral("1");
    if (gender == QLatin1String("W"))
        return QStringLiteral("2");
    return current;
}

}  // namespace

// A sync mode of 0 stops with a warning before the file is touched. A missing file is refused here
// with its own message and refusalShown set, and a read error goes through refuseSyncFile. Only
// bytes that were read without error reach syncXmlData.
SyncOutcome fncSyncXML(AppContext& ctx, SyncHost& host, const QString& fileName)
{
    SyncOutcome outcome;
    Prompter& prompter = ctx.prompter();
    if (ctx.params().syncMode() == 0) {
        prompter.warning(QStringLiteral("Hinweis"),
                         QStringLiteral("Die Synchronisation ist abgeschaltet! Parameter 254=0"));
        return outcome;
    }
    host.status(QStringLiteral("Sync startet ..."));
    const SyncFileRead read = readSyncFile(fileName);
    if (!read.exists) {
        outcome.refusal =
            QStringLiteral("Das Synchronisationsfile ") + fileName + QStringLiteral(" konnte nicht gefunden werden!");
        outcome.refusalShown = true;
        prompter.information(QStringLiteral("Hinweis"), outcome.refusal);
        host.status(QStringLiteral("Sync fertig."));
        return outcome;
    }
    if (!read.error.isEmpty()) {
        outcome = refuseSyncFile(ctx, read.error);
        host.status(QStringLiteral("Sync fertig."));
        return outcome;
    }
    return syncXmlData(ctx, host, fileName, read.bytes);
}

SyncOutcome syncXmlData(AppContext& ctx, SyncHost& host, const QString& fileName, const QByteArray& bytes)
{
    SyncOutcome outcome;
    // Everything runs inside guarded with the error log and kSource. The lambda's bool return is
    // dropped; the result travels only in outcome, which the refusals and the successful path
    // fill.
    guarded(ctx.errlog(), kSource, false, [&] {
        HistoryAction action(ctx.db(), QStringLiteral("Synchronisation"));
        Prompter& prompter = ctx.prompter();
        host.status(QStringLiteral("Sync über File ") + fileName + QStringLiteral(" ..."));
        // Nothing of a document that cannot be read is taken over.
        const auto refuse = [&](const QString& reason) {
            outcome = refuseSyncFile(ctx, reason);
            host.status(QStringLiteral("Sync fertig."));
            return false;
        };
        if (const QString empty = emptyFileRefusal(fileName, bytes); !empty.isEmpty())
            return refuse(empty);
        QString loadError;
        const std::optional<SyncXmlDoc> loaded = SyncXmlDoc::load(bytes, &loadError, fileName);
        if (!loaded)
            return refuse(loadError);
        const SyncXmlDoc& doc = *loaded;
        // The union expression matches when any one of the three sections is present, so a
        // document with none of them is refused instead of changing nothing.
        if (!xNodeExists(doc, QStringLiteral("//PatientData | //InsuredData | //HealthInsurance")))
            return refuse(theSyncFile(fileName) +
                          QStringLiteral(" enthält keines der Elemente PatientData, InsuredData und HealthInsurance "
                                         "des Synchronisationsformats und wird nicht gelesen."));
        const QDate today = ctx.clock().today();

        const QString extId = node(doc, "//PatientData/PatientID");
        const QString surname = node(doc, "//PatientData/LastName");
        const QString firstName = node(doc, "//PatientData/FirstName");
        QString svnr = node(doc, "//PatientData/SVNR10");
        QString birthText = node(doc, "//PatientData/DateOfBirth");
        // With no DateOfBirth, the last six characters of a ten-character SV number are read as
        // ddmmyy. A two-digit year no greater than the current one lands in the 2000s, otherwise
        // in the 1900s. An invalid group shows a warning there and leaves birthText blank. A month
        // of 13 to 15 passes that check, and fncDC10toDate1 then turns it into 1 January of the
        // year.
        if (blank(birthText) && svnr.size() == 10) {
            bool invalid = false;
            const QString dc10 = fncGebDatToDC10(prompter, today, svnr.right(6), invalid);
            if (!invalid) {
                const std::optional<QDate> date = fncDC10toDate1(dc10);
                birthText = date ? date->toString(QStringLiteral("dd.MM.yyyy")) : QString();
            }
        }

        PatientStore patients(ctx.db());
        // Lookup by the practice system's PatientID comes first, and 0 means no patient carries
        // it. Without any name nothing can be matched, so the run ends quietly; it also ends
        // quietly when fncSyncCheckPersXml returns 0.
        int pid = patients.byExternalId(extId);
        bool linked = false;
        if (pid == 0) {
            if (blank(surname) && blank(firstName))
                return false;
            pid = fncSyncCheckPersXml(ctx, host, surname, firstName, birthText, &linked);
            if (pid == 0)
                return false;
        }
        std::optional<PatientSyncRow> found = patients.syncRow(pid);
        // The patient can vanish between lookup and reading its row; this error is thrown inside
        // guarded.
        if (!found)
            throw OpxError(3021, QStringLiteral("Der Patient %1 ist nicht mehr vorhanden.").arg(pid));
        // read keeps the row as loaded, while p edits found in place. saveSyncedPatient receives
        // both.
        const PatientSyncRow read = *found;
        PatientSyncRow& p = *found;
        outcome.pid = pid;

        const QString title = node(doc, "//PatientData/TitlePrae");
        // External id and names are always overwritten, even by blank values, and names are cut to
        // 50 characters.
        p.datanl = today;
        p.extId = extId;
        p.pnname = surname.left(50);
        p.pvname = firstName.left(50);
        // From here svnr holds the completed form, ten characters when a birth date made that
        // possible.
        svnr = completedSvnr(svnr, birthText);
        if (!blank(birthText)) {
            p.pgebdc10 = birthText;
            p.pgebdat = dateValue(fncDC10toDate1(birthText));
        } else {
            // Only a warning is shown; pgebdc10 and pgebdat keep their stored values.
            missingBirthDate(prompter, QStringLiteral("Patienten"));
        }
        p.pgesch = sexCode(node(doc, "//PatientData/Gender"), p.pgesch);
        // Each optional element replaces its column only when non-blank, cut to the given width. A
        // missing or blank element leaves the stored value.
        const struct {
            const char* path;
            QVariant PatientSyncRow::*column;
            int width;
        } optional[] = {
            {"//PatientData/Address", &PatientSyncRow::pstrasse, 50},
            {"//PatientData/ZipCode", &PatientSyncRow::pplz, 10},
            {"//PatientData/City", &PatientSyncRow::port, 50},
            {"//PatientData/Tel1", &PatientSyncRow::ptel, 30},
            {"//PatientData/Tel2", &PatientSyncRow::ptelmobil, 30},
            {"//PatientData/EMail", &PatientSyncRow::pemail, 50},
            {"//PatientData/CountryCode", &PatientSyncRow::pland, 3},
            {"//PatientData/TitlePrae", &PatientSyncRow::ptitel, 20},
        };
        for (const auto& o : optional) {
            const QString value = node(doc, o.path);
            if (!blank(value))
                p.*o.column = value.left(o.width);
        }
        // A country that is blank or "0" after the update defaults to AUT.
        const QString land = textOf(p.pland);
        if (blank(land) || land == QLatin1String("0"))
            p.pland = QStringLiteral("AUT");
        // Only the first four characters are stored. A number that could not be completed to ten
        // characters leaves psvnr as it was.
        if (!blank(svnr) && svnr.size() == 10)
            p.psvnr = svnr.left(4);

        const QString vSurname = node(doc, "//InsuredData/LastName");
        const QString vFirstName = node(doc, "//InsuredData/FirstName");
        bool insuredOwn = false;
        // Insured data counts only when the insured person has a name. Their birth date is written
        // whenever given. Their other fields are taken only when their completed SV number differs
        // from the patient's, that is, when the insured person is someone else.
        if (!blank(vSurname) || !blank(vFirstName)) {
            const QString vBirth = node(doc, "//InsuredData/DateOfBirth");
            const QString vSvnr = completedSvnr(node(doc, "//InsuredData/SVNR10"), vBirth);
            if (!blank(vBirth)) {
                p.vgebdc10 = vBirth;
                p.vgebdat = dateValue(fncDC10toDate1(vBirth));
            } else {
                missingBirthDate(prompter, QStringLiteral("Hauptversicherten"));
            }
            if (vSvnr != svnr) {
                insuredOwn = true;
                if (!blank(vSurname))
                    p.vnname = vSurname.left(50);
                if (!blank(vFirstName))
                    p.vvname = vFirstName.left(50);
                p.vgesch = sexCode(node(doc, "//InsuredData/Gender"), p.vgesch);
                const QString vTitle = node(doc, "//InsuredData/TitlePrae");
                if (!blank(vTitle))
                    p.vtitel = vTitle.left(20);
                if (vSvnr.size() == 10)
                    p.vsvnr = vSvnr.left(4);
            }
        }
        // Without a separate insured person, the insured names, number and title become empty
        // strings and the insured birth text becomes NULL.
        if (!insuredOwn) {
            const QString empty(QLatin1String(""));
            p.vnname = empty;
            p.vvname = empty;
            p.vsvnr = empty;
            p.vtitel = empty;
            p.vgebdc10 = nullText();
        }

        int kassId = 0;
        const QString code = node(doc, "//HealthInsurance/ExtInsuranceCode");
        // Insurance values apply only when a code or VSTR is present. A code for which fundForCode
        // gives 0 keeps the stored fund, and kassId takes whatever fund the row then holds, 0 when
        // null. A KAT for which leadingNumber gives 0 becomes category 1. kzNoSb always follows
        // rezGebFrei, including a value kept from before.
        if (!blank(code) || !blank(node(doc, "//HealthInsurance/VSTR"))) {
            if (!blank(code)) {
                if (const int fund = fundForCode(ctx, host, code))
                    p.kassId = fund;
            }
            kassId = p.kassId.isNull() ? 0 : p.kassId.toInt();
            const int category = leadingNumber(node(doc, "//HealthInsurance/KAT"));
            p.svKatNr = category == 0 ? 1 : category;
            const QString rgb = node(doc, "//HealthInsurance/RGB");
            if (!blank(rgb))
                p.rezGebFrei = leadingNumber(rgb);
            p.kzNoSb = p.rezGebFrei;
        }

        // These nine columns are nulled on every sync. Eye data goes only to the x columns below,
        // each left empty for an eye whose block is absent.
        for (QVariant PatientSyncRow::*column :
             {&PatientSyncRow::extInfo, &PatientSyncRow::brilleR, &PatientSyncRow::brilleL,
              &PatientSyncRow::refraktionR, &PatientSyncRow::refraktionL, &PatientSyncRow::keratoRefR,
              &PatientSyncRow::keratoRefL, &PatientSyncRow::keratClR, &PatientSyncRow::keratClL})
            p.*column = nullText();
        ErrorLog& log = ctx.errlog();
        const EyeTexts glasses = xSyncGlasses(log, doc);
        const EyeTexts objective = xSyncObjRefraction(log, doc);
        const EyeTexts subjective = xSyncSubjRefraction(log, doc);
        const EyeTexts kerato = xSyncKeratometry(log, doc);
        const EyeTexts eccent = xSyncEccentricity(log, doc);
        p.xGlassesR = glasses.right;
        p.xGlassesL = glasses.left;
        p.xRefObjR = objective.right;
        p.xRefObjL = objective.left;
        p.xRefSubjR = subjective.right;
        p.xRefSubjL = subjective.left;
        p.xKeratoR = kerato.right;
        p.xKeratoL = kerato.left;
        p.xEccentR = eccent.right;
        p.xEccentL = eccent.left;
        saveSyncedPatient(ctx, read, p, linked);

        // Trimming removes the leading space when there is no title.
        const QString displayName = (title + QLatin1Char(' ') + surname + QLatin1Char(' ') + firstName).trimmed();
        int openScheinId = 0;
        // offerClaim returns a new claim's id or 0 and can report an already open claim through
        // openScheinId. The list is then shown at the new claim if there is one, otherwise at the
        // open one.
        outcome.scheinId = offerClaim(ctx, pid, kassId, displayName, openScheinId);
        outcome.shownScheinId = outcome.scheinId != 0 ? outcome.scheinId : openScheinId;

        host.status(QStringLiteral("Lade Scheinliste ..."));
        host.reloadClaimList(outcome.shownScheinId);
        host.bringToFront();
        host.status(QStringLiteral("Sync fertig."));
        outcome.completed = true;
        return true;
    });
    return outcome;
}

int fncSyncCheckPersXml(AppContext& ctx, SyncHost& host, const QString& surname, const QString& firstName,
                        const QString& birthText, bool* linked)
{
    // linked is reset before guarded runs, so it reads false for blank names, for errors and
    // whenever matchPatient does not set it.
    if (linked)
        *linked = false;
    return guarded(ctx.errlog(), QStringLiteral("frmMain/fncSyncCheckPersXml"), 0, [&] {
        if (blank(surname) && blank(firstName))
            return 0;
        return matchPatient(ctx, host, surname, firstName, birthText, linked);
    });
}

}  // namespace opx
