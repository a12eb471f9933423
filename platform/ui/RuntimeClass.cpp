/*
 * Walks the base-class chain comparing record addresses, not names; a null pBase yields false.
 */
#include "platform/ui/RuntimeClass.h"

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBase) const {
  for (const CRuntimeClass* pClass = this; pClass; pClass = pClass->GetBaseClass()) {
    if (pClass == pBase) return true;
  }
  return false;
}
