#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

#include <cmath>
#include <map>
#include <mutex>

#include <QFontMetrics>

#include "platform/ui/FixedPitchFont.h"
#include "platform/ui/Styles.h"

namespace platform::ui {
namespace {

std::mutex g_mtxTemplates;

// Built on first use, so a registration made by another unit's static initialiser (the shared
// library's load) finds it ready whatever the order of initialisation.
std::map<UINT, const DialogTemplate*>& Templates() {
  static std::map<UINT, const DialogTemplate*> s_mapTemplates;
  return s_mapTemplates;
}

// a * b / c rounded half away from zero, without intermediate overflow.
int MulDiv(int a, int b, int c) {
  return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

bool IsFixedsys(const wchar_t* szTypeFace) {
  return QString::fromWCharArray(szTypeFace).compare(u"Fixedsys", Qt::CaseInsensitive) == 0;
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& dlgTemplate) {
  std::lock_guard lock(g_mtxTemplates);
  Templates()[dlgTemplate.nId] = &dlgTemplate;
}

void UnregisterDialogTemplate(UINT nId) {
  std::lock_guard lock(g_mtxTemplates);
  Templates().erase(nId);
}

const DialogTemplate* FindDialogTemplate(UINT nId) {
  std::lock_guard lock(g_mtxTemplates);
  const auto it = Templates().find(nId);
  return it == Templates().end() ? nullptr : it->second;
}

QFont DialogFont(const DialogTemplate& dlgTemplate) {
  if (!(dlgTemplate.dwStyle & DS_SETFONT) || !dlgTemplate.szTypeFace) return QFont();
  QFont font = IsFixedsys(dlgTemplate.szTypeFace)
                   ? FixedPitchFont()
                   : QFont(QString::fromWCharArray(dlgTemplate.szTypeFace));
  if (dlgTemplate.nPointSize > 0) font.setPointSize(dlgTemplate.nPointSize);
  if (dlgTemplate.nWeight >= 1 && dlgTemplate.nWeight <= 1000) {
    font.setWeight(static_cast<QFont::Weight>(dlgTemplate.nWeight));
  }
  font.setItalic(dlgTemplate.bItalic);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average over the 52 letters, rounded to whole pixels.
  const int cxAlphabet =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(cxAlphabet / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  return QRect(MulDiv(x, units.cxChar, 4), MulDiv(y, units.cyChar, 8), MulDiv(cx, units.cxChar, 4),
               MulDiv(cy, units.cyChar, 8));
}

}  // namespace platform::ui
