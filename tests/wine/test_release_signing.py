"""Signing, with a throw-away certificate and key made here (openssl):

- scripts/package.sh given them signs Tavelink.exe and Kelvaro.dll (in the
  zip and the installer), the installer, and the uninstaller the installer
  writes; each signature verifies against that certificate (osslsigncode
  verify), and the signed installer installs under Wine;
- a second clean build with the same certificate and signing time gives the
  same bytes;
- without a certificate the build says that it is unsigned, and its files
  carry no signature."""
import shutil
import subprocess
import time
import zipfile

import harness
import release_kit as rk


def make_certificate(folder):
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=Tavelink throw-away test signer", "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", str(folder / "key.pem"), "-out", str(folder / "cert.pem")],
                   check=True, capture_output=True)
    return folder / "cert.pem", folder / "key.pem"


def verify(path, cert):
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(path)],
                            capture_output=True, text=True)
    return result.returncode == 0 and "Signature verification: ok" in result.stdout, result.stdout + result.stderr


def signed_binaries(dest, ver, folder):
    """The zip's Tavelink.exe and Kelvaro.dll, unpacked into `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    out = []
    with zipfile.ZipFile(rk.zip_file(dest, ver)) as z:
        for name in ("Tavelink.exe", "Kelvaro.dll"):
            target = folder / name
            target.write_bytes(z.read(f"Tavelink-{ver}/{name}"))
            out.append(target)
    return out


def test():
    if not shutil.which("osslsigncode"):
        harness.cannot_run("osslsigncode is not installed (scripts/setup.sh installs it)")
    unsigned, ver = rk.package()
    assert "the release is unsigned" in rk.last_output, rk.last_output[-2000:]
    cert, key = make_certificate(unsigned.parent / "signing-test")
    for path in signed_binaries(unsigned, ver, unsigned.parent / "signing-test" / "unsigned"):
        assert not verify(path, cert)[0], f"{path.name} of the unsigned build carries a signature"

    env = {"TAVELINK_SIGN_CERT": str(cert), "TAVELINK_SIGN_KEY": str(key),
           "TAVELINK_SIGN_TIME": str(int(time.time()))}
    dest, _ = rk.package("release-signed", clean=True, env=env)
    assert "package.sh: signing with" in rk.last_output, rk.last_output[-2000:]
    setup = rk.setup_exe(dest, ver)
    for path in signed_binaries(dest, ver, dest / "check") + [setup]:
        ok, detail = verify(path, cert)
        assert ok, f"{path.name}: {detail}"

    again, _ = rk.package("release-signed-again", clean=True, env=env)
    for name in (rk.zip_file(dest, ver).name, setup.name):
        assert (dest / name).read_bytes() == (again / name).read_bytes(), f"{name} differs between two signed builds"

    with harness.Session("release-signing") as s:
        assert rk.run_setup(s, setup) == 0
        root = rk.unix_path(s, rk.default_folder(s))
        for name in ("Uninstall.exe", "Tavelink.exe", "Kelvaro.dll"):
            ok, detail = verify(root / name, cert)
            assert ok, f"installed {name}: {detail}"


if __name__ == "__main__":
    harness.main(test)
