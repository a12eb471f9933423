// Marks a function that takes a format in C's printf conventions, so that the compiler checks the
// arguments of every call against the format (-Wformat, part of -Wall).
#pragma once

// nFormat is the position of the format among the parameters and nFirstArgument that of the "...",
// both counted from 1; in a non-static member function the implicit "this" is parameter 1.
#define QUORINLOG_PRINTF(nFormat, nFirstArgument) \
  __attribute__((format(printf, nFormat, nFirstArgument)))
