// Line-end normalisation of message texts: every line feed ends up preceded by exactly one
// carriage return of its own; a carriage return not followed by a line feed stays as it is.
#pragma once

#include <string_view>

#include "platform/Types.h"

CString NormalizeLineEnds(CString strText);

// The same rewrite of strText into strOut, reusing strOut's storage.
void NormalizeLineEndsInto(CString& strOut, std::wstring_view strText);
