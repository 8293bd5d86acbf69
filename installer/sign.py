#!/usr/bin/env python3
"""Signs Windows files in place (Authenticode, SHA-256) with Debian's
osslsigncode, when scripts/package.sh was given a certificate and its key:

    sign.py FILE...

  TAVELINK_SIGN_CERT       the certificate (PEM or DER; a chain file is fine)
  TAVELINK_SIGN_KEY        its private key
  TAVELINK_SIGN_PASS_FILE  a file holding the key's password, if it has one
                           (a file, so that the password is on no command line)
  TAVELINK_SIGN_TIME       the signing time, Unix seconds (package.sh gives the
                           commit's time when this is not set): a fixed time
                           keeps a signed build reproducible for one
                           certificate
  TAVELINK_SIGN_TIMESTAMP  an RFC 3161 time-stamp server's URL; off unless
                           given, since it needs the network and makes every
                           signature differ

Used by make_release.py for the staged program and library, and by makensis
(!finalize, !uninstfinalize) for the installer and its uninstaller.
"""
import os
import pathlib
import subprocess
import sys


def enabled():
    return bool(os.environ.get("TAVELINK_SIGN_CERT") and os.environ.get("TAVELINK_SIGN_KEY"))


def sign(path):
    path = pathlib.Path(path)
    env = os.environ
    args = ["osslsigncode", "sign", "-certs", env["TAVELINK_SIGN_CERT"], "-key", env["TAVELINK_SIGN_KEY"],
            "-h", "sha256", "-n", "Tavelink"]
    if env.get("TAVELINK_SIGN_PASS_FILE"):
        args += ["-readpass", env["TAVELINK_SIGN_PASS_FILE"]]
    if env.get("TAVELINK_SIGN_TIMESTAMP"):
        args += ["-ts", env["TAVELINK_SIGN_TIMESTAMP"]]
    elif env.get("TAVELINK_SIGN_TIME"):
        args += ["-time", env["TAVELINK_SIGN_TIME"]]
    signed = path.with_name(path.name + ".signed")
    signed.unlink(missing_ok=True)
    result = subprocess.run(args + ["-in", str(path), "-out", str(signed)], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.exit(f"sign.py: {path.name} not signed:\n{result.stdout}")
    signed.replace(path)


def main():
    if not enabled():
        sys.exit("sign.py: TAVELINK_SIGN_CERT and TAVELINK_SIGN_KEY are not set")
    for name in sys.argv[1:]:
        sign(name)


if __name__ == "__main__":
    main()
