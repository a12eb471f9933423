#include "platform/ui/FixedPitchFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace platform::ui {
namespace {

// Families that are fixed pitch wherever they are installed, most common on Linux first.
const QStringList& WellKnownMonospacedFamilies() {
  static const QStringList s_families = {
      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono"),
      QStringLiteral("Liberation Mono"),  QStringLiteral("Ubuntu Mono"),
      QStringLiteral("Source Code Pro"),  QStringLiteral("FreeMono"),
      QStringLiteral("Courier New"),      QStringLiteral("Courier")};
  return s_families;
}

}  // namespace

QFont FixedPitchFont() {
  const QFont platformFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (QFontInfo(platformFont).fixedPitch()) return platformFont;

  QStringList families = WellKnownMonospacedFamilies();
  for (const QString& strFamily : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(strFamily)) families.append(strFamily);
  }
  for (const QString& strFamily : families) {
    // A family that is not installed resolves to a substitute, which counts if it is fixed pitch.
    QFont font = platformFont;
    font.setFamily(strFamily);
    font.setStyleHint(QFont::TypeWriter);
    if (QFontInfo(font).fixedPitch()) return font;
  }
  return platformFont;
}

}  // namespace platform::ui
