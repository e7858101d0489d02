#include "foundation/Translation.h"

// Placeholder until the catalogue reader lands: every text is its own translation.
QString _(const char *msgid) { return QString::fromUtf8(msgid); }
QString DGetText(const char *, const char *msgid) { return QString::fromUtf8(msgid); }
