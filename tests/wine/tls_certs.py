"""Certificates for the TLS stories, made fresh by each test with Debian's
openssl command in a folder of the test's own:

- `ca`: the test's certificate authority, which the story makes trusted in
  its Wine prefix's root store (RootStore.exe add);
- `server`: the registrar's certificate from `ca`, for 127.0.0.1 and
  sip.tavelink.test;
- `wrong_host`: from `ca` too, but for another host only (other.example);
- `rogue`: a certificate for 127.0.0.1 from an authority nobody trusts.

    certs = tls_certs.make(folder)
    certs.server.cert, certs.server.key, certs.ca.cert
    tls_certs.trust(session, certs.ca)  # in the session's root store

Python 3 standard library and the openssl command only (and the build's
RootStore.exe for trust()).
"""
import pathlib
import shutil
import subprocess
from dataclasses import dataclass

HOST = "sip.tavelink.test"


@dataclass
class Pair:
    cert: pathlib.Path
    key: pathlib.Path


@dataclass
class Certs:
    ca: Pair
    server: Pair
    wrong_host: Pair
    rogue: Pair


def _openssl(*args, cwd):
    openssl = shutil.which("openssl")
    assert openssl, "the TLS stories need Debian's openssl command"
    subprocess.run([openssl, *args], cwd=cwd, check=True, capture_output=True)


def _authority(folder, name):
    key, cert = folder / f"{name}.key", folder / f"{name}.pem"
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", f"/CN=Tavelink test {name}", "-keyout", key, "-out", cert,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    return Pair(cert, key)


def _leaf(folder, name, issuer, san):
    key, csr, cert = folder / f"{name}.key", folder / f"{name}.csr", folder / f"{name}.pem"
    ext = folder / f"{name}.ext"
    ext.write_text(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n"
                   "extendedKeyUsage=serverAuth\n")
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}",
             "-keyout", key, "-out", csr, cwd=folder)
    _openssl("x509", "-req", "-in", csr, "-CA", issuer.cert, "-CAkey", issuer.key,
             "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert, cwd=folder)
    return Pair(cert, key)


def make(folder):
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    ca = _authority(folder, "ca")
    rogue_ca = _authority(folder, "rogue-ca")
    return Certs(
        ca=ca,
        server=_leaf(folder, "server", ca, f"IP:127.0.0.1,DNS:{HOST}"),
        wrong_host=_leaf(folder, "wrong-host", ca, "DNS:other.example"),
        rogue=_leaf(folder, "rogue", rogue_ca, f"IP:127.0.0.1,DNS:{HOST}"),
    )


def trust(session, authority):
    """`authority` made trusted in the session's Wine prefix: added to the
    current user's Windows root store, which the shipped baresip reads as
    it starts, with the build's testing\\RootStore.exe."""
    rootstore = session.out_dir / "testing" / "RootStore.exe"
    rc, out = session.run_sync(rootstore, ["add", session.win_path(authority.cert)])
    # _authority names its subject after its file: "Tavelink test ca".
    want = f"ADDED Tavelink test {authority.cert.stem}"
    assert rc == 0 and want in out, f"RootStore.exe add: {rc} {out}"
