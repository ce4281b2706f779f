// CrackStrVariant: a variant value as display text for the grids and lists.
//
// Contract: the text starts as "Fish" and the whole type (modifier bits included)
// picks the value text: "NULL" for empty and null, "%hd" and "%d" for 16- and
// 32-bit integers, "%e" for both floats, the currency value, the date as
// "%m %d %y" ("Invalid DateTime" when invalid), the string, "TRUE"/"FALSE" for a
// boolean (returned at once), "0x%02hX" for an unsigned byte, and the type's name
// ("VT_DISPATCH", ...) for the other listed types; an unlisted type keeps "Fish".
// Then the modifier bits: VT_ARRAY replaces the text by "Array of ", VT_BYREF
// appends "Pointer to ", and when either was set the base type's name follows
// (nothing for a base type without a name). A value is read only when the type has
// no modifier bit, so a by-reference or array variant is never dereferenced.
//
// Currency is written as the user's default language writes a plain number: the
// value in units with up to four decimals, trailing zeros dropped, "." as the
// separator and no grouping or symbol ("12.5", "-0.0001", "100").
#pragma once

#include "platform/com/Variant.h"

#include <string>

std::string CrackStrVariant(const VARIANT& var);

// The name of a base type ("VT_I4"), or an empty string for one without a name.
std::string VariantTypeName(VARTYPE vt);

// The currency text CrackStrVariant shows.
std::string FormatCurrency(CY value);
