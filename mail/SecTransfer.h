#pragma once
// Transport security of an SMTP connection. Mail sections of settings and
// task files store it as 0 to 3 under "UseTLS", in this order, so the
// values must not be reordered.

enum TSecTransfer {
    stNone,      // no TLS
    stExplicit,  // STARTTLS when the server offers it
    stRequired,  // STARTTLS, failing without it
    stImplicit,  // TLS from the first byte
};
