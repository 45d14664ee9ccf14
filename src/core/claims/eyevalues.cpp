/*
 * Turns a patient's stored eye values into the eight lens fields of the position dialog.
 * eyeValueTexts chooses which stored pair of texts to read and which "|"-separated fields feed
 * sphere, cylinder, axis and addition, and takeFields copies them into LensTexts.
 * fncSphCylVonOrdiSys reads the stored values under the error guard, then passes each present text
 * through fncSphCylPutz before writing it into the dialog's fields.
 */
#include "core/claims/eyevalues.h"

#include "core/claims/positions.h"
#include "core/common/context.h"
#include "core/common/error.h"

#include <QStringList>

namespace opx {

namespace {

// Sets the fields taken from the right and the left text; indexes are the
// field numbers of sphere, cylinder, axis and addition, -1 for one not taken.
void takeFields(LensTexts& out, const QString& right, const QString& left, const std::array<int, 4>& indexes)
{
    const QStringList sides[] = {right.split(QLatin1Char('|')), left.split(QLatin1Char('|'))};
    for (int side = 0; side < 2; ++side) {
        for (int field = 0; field < 4; ++field) {
            const int at = indexes[field];
            if (at < 0)
                continue;
            // side * 4 + field puts the right lens in slots 0-3 and the left in 4-7. An index past
            // the end of the split list gives empty text, which clears the field, while -1 leaves
            // nullopt. Example: indexes {1, 2, -1, 4} on "a|b|c" give sphere "b", cylinder "c", no
            // axis and an empty addition.
            out[side * 4 + field] = at < sides[side].size() ? sides[side].at(at) : QString();
        }
    }
}

bool blank(const QString& text)
{
    return text.trimmed().isEmpty();
}

}  // namespace

const std::array<QString, 8>& lensFieldNames()
{
    static const std::array<QString, 8> names{QStringLiteral("Sph/R"), QStringLiteral("Cyl/R"), QStringLiteral("Axe/R"),
                                              QStringLiteral("Add/R"), QStringLiteral("Sph/L"), QStringLiteral("Cyl/L"),
                                              QStringLiteral("Axe/L"), QStringLiteral("Add/L")};
    return names;
}

LensTexts eyeValueTexts(const PatientStore::EyeValues& v, EyeValueKind kind)
{
    LensTexts out;
    // A non-blank EXTINFO chooses the text form for both kinds, ahead of the labelled X* columns.
    const bool textForm = !blank(v.extInfo);
    if (textForm && kind == EyeValueKind::Spectacles)
        takeFields(out, v.brilleR, v.brilleL, {0, 1, 2, 3});
    else if (textForm)
        takeFields(out, v.refraktionR, v.refraktionL, {1, 2, -1, 4});
    else if (kind == EyeValueKind::Spectacles)
        takeFields(out, v.xGlassesR, v.xGlassesL, {0, 1, 2, 3});
    else if (!blank(v.xRefObjR) || !blank(v.xRefObjL))
        takeFields(out, v.xRefObjR, v.xRefObjL, {0, 1, 2, 3});
    else
        takeFields(out, v.xRefSubjR, v.xRefSubjL, {0, 1, 2, 3});
    return out;
}

void fncSphCylVonOrdiSys(AppContext& ctx, int pid, EyeValueKind kind, PosDetFields& f)
{
    const std::optional<PatientStore::EyeValues> stored =
        guarded(ctx.errlog(), QStringLiteral("frmPosDet/fncSphCylVonOrdiSys"), std::optional<PatientStore::EyeValues>(),
                [&] { return PatientStore(ctx.db()).eyeValues(pid); });
    if (!stored)
        return;
    const LensTexts texts = eyeValueTexts(*stored, kind);
    QString* const fields[] = {&f.rsph, &f.rcyl, &f.raxe, &f.radd, &f.lsph, &f.lcyl, &f.laxe, &f.ladd};
    for (int i = 0; i < 8; ++i) {
        // A nullopt slot, such as the refraction axis in the text form, keeps what the dialog
        // shows.
        if (!texts[i])
            continue;
        // This may ask the user for a correction. A blank text comes back empty and clears its
        // field.
        const QString value = fncSphCylPutz(ctx.prompter(), *texts[i], lensFieldNames()[i]);
        if (value.size() > kLensValueLength)
            continue;  // the field does not take it; the others are still filled
        *fields[i] = value;
    }
}

}  // namespace opx
