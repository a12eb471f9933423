// The log window for Qt hosts: Qt's text types printed as they stand, {fmt} formatting of them,
// and the window placed among the host's own widgets. Everything here is inline, so that the
// library's interface carries no Qt type; include it instead of window/DlgLogWindow.h in code
// that has Qt at hand.
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QWidget>

#include "window/DlgLogWindow.h"

// --- Texts ---------------------------------------------------------------------------------------

// --- Placing the window --------------------------------------------------------------------------
