// The log window's dialog template as data: a resizable "Log Window" popup in the system's
// fixed-pitch font, filled by one rich-edit history pane.
#pragma once

// Makes IDD_LOG_WINDOW available to CDialog::Create; calling it again changes nothing.
void RegisterLogWindowTemplate();
