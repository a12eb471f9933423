// The system's fixed-pitch font, which a dialog template names "Fixedsys".
#pragma once

#include <QFont>

namespace platform::ui {

// The first of these that Qt lays out as fixed pitch, as QFontInfo reports of the font it
// resolves: the platform's fixed font, then well-known monospaced families, then any installed
// family that the font database calls fixed pitch. The platform's fixed font when none is. The
// platform's choice is not enough on its own: fontconfig's "monospace" can be a font whose glyphs
// are not all one width (Noto Sans Mono), which Qt then measures as proportional.
QFont FixedPitchFont();

}  // namespace platform::ui
