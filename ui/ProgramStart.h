#pragma once
// The start of a program that shows the suite's dialogs: the foundation's
// start-up, with the message window in place from the first event on.
//
// Before the start-up runs, exceptions that reach the event loop and the
// product helpers' error and retry questions are pointed at the message
// window; the main window, once created, is the one that dialogs opened at
// the default position centre over.

#include "foundation/AppStartup.h"

// Points exceptions of the event loop and the product helpers' messages at
// the message window.
void InstallMessageHandlers();

// RunProgram with the message handlers installed and the main window made
// known to the form helpers. Its status is 1 instead of 0 when a question
// was asked that nobody could answer (ui/DialogSeam.h).
int RunDialogProgram(int argc, char **argv, TProgramStart Start);
