// Marks what the shared library QuorinLog exports. Everything else is built with hidden
// visibility, so a declaration without this mark stays inside the library.
#pragma once

#define QUORINLOG_API __attribute__((visibility("default")))
