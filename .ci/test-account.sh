# Sourced by .ci/run (as root): a throw-away account for the tests of starts
# under another account. No home folder, no login shell, a random password;
# its name and password go to the tests in KARVEL_TEST_ACCOUNT and
# KARVEL_TEST_ACCOUNT_PASSWORD, and it is deleted when the caller exits
# (the caller's own clean-up, karvel_ci_cleanup, runs after it). Without root
# or useradd nothing is created and those tests are skipped.
if [ "$(id -u)" -eq 0 ] && command -v useradd >/dev/null 2>&1; then
  karvel_ci_account="karvel-ci-$$"
  karvel_ci_password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)"
  if useradd -M -s /usr/sbin/nologin "$karvel_ci_account"; then
    karvel_ci_cleanup_account() { userdel "$karvel_ci_account" >/dev/null 2>&1 || true; }
    trap 'karvel_ci_cleanup_account; karvel_ci_cleanup' EXIT
    if printf '%s:%s\n' "$karvel_ci_account" "$karvel_ci_password" | chpasswd; then
      export KARVEL_TEST_ACCOUNT="$karvel_ci_account" KARVEL_TEST_ACCOUNT_PASSWORD="$karvel_ci_password"
    fi
  fi
fi
