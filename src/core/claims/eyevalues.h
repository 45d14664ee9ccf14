#pragma once

#include "core/store/patientstore.h"

#include <QString>

#include <array>
#include <optional>

namespace opx {

class AppContext;
struct PosDetFields;

// The width of a lens value column of a claim position, and of its field.
inline constexpr int kLensValueLength = 10;

// Which of the patient's eye values "Hole Brille" and "Hole Refrak" take.
enum class EyeValueKind {
    Spectacles,  // "B"
    Refraction,  // "R"
};

// The eight lens fields in the dialog's order: sphere, cylinder, axis and
// addition of the right lens, then of the left. std::nullopt where the stored
// values do not carry the field, so that the dialog keeps what it shows.
using LensTexts = std::array<std::optional<QString>, 8>;

// The names the clean-up's question gives the eight fields ("Sph/R" ... "Add/L").
const std::array<QString, 8>& lensFieldNames();

// The raw texts of the stored values for the kind: fields separated by "|",
// missing trailing fields empty. With EXTINFO not blank the text form is read
// (spectacles: fields 0-3 of BRILLER/BRILLEL; refraction: fields 1, 2 and 4 of
// REFRAKTIONR/REFRAKTIONL, no axis), otherwise the labelled form (spectacles:
// XGLASSES*; refraction: XREFOBJ* when either side is not blank, else
// XREFSUBJ*; fields 0-3). Labels stay for the clean-up to remove.
LensTexts eyeValueTexts(const PatientStore::EyeValues& stored, EyeValueKind kind);

// fncSphCylVonOrdiSys: fills the lens fields from the patient's stored
// values, each through fncSphCylPutz (which may ask for a correction). A blank
// value clears its field; a value longer than a field takes is skipped. Without
// the patient, or after a reported error while reading him, nothing changes.
void fncSphCylVonOrdiSys(AppContext& ctx, int pid, EyeValueKind kind, PosDetFields& fields);

}  // namespace opx
