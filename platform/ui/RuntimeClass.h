// Run-time class records: each class that declares one can name itself and lead to its base's
// record, so code can ask at run time what a window object is. No creation of objects by name.
#pragma once

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  CRuntimeClass* (*m_pfnGetBaseClass)();  // null for a root class

  CRuntimeClass* GetBaseClass() const { return m_pfnGetBaseClass ? m_pfnGetBaseClass() : nullptr; }

  // True when this record is pBase or descends from it.
  bool IsDerivedFrom(const CRuntimeClass* pBase) const;
};

// In the class body: the record classNAME and its accessors.
#define DECLARE_DYNAMIC(class_name)                             \
 public:                                                        \
  static CRuntimeClass class##class_name;                       \
  static CRuntimeClass* GetThisClass();                         \
  CRuntimeClass* GetRuntimeClass() const override;              \
                                                                \
 protected:                                                     \
  static CRuntimeClass* _GetBaseClass();                        \
                                                                \
 public:

// In one source file: the record naming class_name, leading to base_class's record.
#define IMPLEMENT_DYNAMIC(class_name, base_class)                                   \
  CRuntimeClass class_name::class##class_name = {                                  \
      #class_name, static_cast<int>(sizeof(class_name)), &class_name::_GetBaseClass}; \
  CRuntimeClass* class_name::GetThisClass() { return &class_name::class##class_name; } \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; } \
  CRuntimeClass* class_name::_GetBaseClass() { return base_class::GetThisClass(); }
