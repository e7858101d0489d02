#pragma once
// The user name every program shows and hands to the product helpers
// ("User name: ..." in the main windows): the logon name of the account the
// program runs for, set once while the program starts.

// CurrentUserName := the login name of the process's real user id (not of a
// set-user-id owner); the name the environment gives when the account has
// no entry in the password database.
void SetCurrentUserName();
