#pragma once
// Run-time translation of the suite's texts from GNU gettext catalogues
// ("locale/<lang>/LC_MESSAGES/<domain>.mo" beside the program).
//
//   _("text")                 the program's default domain, then the
//                             registered resource-string domains in order
//   DGetText("dialogs-svg", "text")   one domain only (falls back to the text)
//
// Source texts are UTF-8 string literals; the result is the translation,
// or the text itself when no catalogue has it.

#include <QString>

QString _(const char *msgid);
QString DGetText(const char *domain, const char *msgid);
