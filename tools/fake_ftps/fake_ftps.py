#!/usr/bin/python3
"""Firmware catalogue server for tests: FTP with TLS required on the control
and data connections, serving the folder it is given, with one login read
from standard input (user, then password, one per line). It binds the
address it is given on a free port, writes the test CA it made (PEM) where
--ca-file says and then the port to --port-file. Closing standard input ends
it.

Modes: ftps (default), plain (no TLS), wrong-name (certificate for another
host), throttle (data at --rate bytes/s), silent (accepts, never answers),
fail451 (every RETR ends with 451), https (the folder over HTTPS on the same
certificate). --log gets one line per login and command (never a password).
"""

import argparse
import datetime
import http.server
import ipaddress
import os
import socket
import ssl
import sys
import tempfile
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def make_certificates(host, wrong_name, folder):
    """A CA and a server certificate for `host` (or, with wrong_name, for a
    name and address that are not it). Returns (ca_pem, cert_path, key_path)."""
    now = datetime.datetime.utcnow()
    ca_key = ec.generate_private_key(ec.SECP256R1())
    # A name of its own, so that bundles of several test CAs stay apart.
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "catalogue test CA %s %d" % (host, os.getpid()))])
    ca = (x509.CertificateBuilder().subject_name(ca_name).issuer_name(ca_name)
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1))
          .not_valid_after(now + datetime.timedelta(days=30))
          .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
          .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    if wrong_name:
        names = [x509.DNSName("other.invalid"), x509.IPAddress(ipaddress.ip_address("192.0.2.1"))]
        common = "other.invalid"
    else:
        names = [x509.IPAddress(ipaddress.ip_address(host))]
        common = host
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)]))
            .issuer_name(ca_name).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=30))
            .add_extension(x509.SubjectAlternativeName(names), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .sign(ca_key, hashes.SHA256()))
    cert_path = os.path.join(folder, "server.pem")
    key_path = os.path.join(folder, "server.key")
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return ca.public_bytes(serialization.Encoding.PEM), cert_path, key_path


def write_atomically(path, data):
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", buffering=1) if path else None

    def line(self, text):
        if self.file:
            with self.lock:
                self.file.write(text + "\n")


def ftp_server(args, log, cert_path, key_path):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer

    user = sys.stdin.readline().rstrip("\n")
    password = sys.stdin.readline().rstrip("\n")
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")

    class DataHandler(TLS_DTPHandler):
        rate = args.rate if args.mode == "throttle" else 0

        def readable(self):
            # The client starts the data connection's handshake before RETR;
            # the base class closes a data channel that is readable before a
            # transfer was set up.
            if self._ssl_accepting:
                return True
            return super().readable()

        def send(self, data):
            if not self.rate:
                return super().send(data)
            sent = super().send(data[:max(1, self.rate // 10)])
            if sent > 0:
                self.del_channel()
                self.ioloop.call_later(sent / self.rate, lambda: self.add_channel(events=self.ioloop.WRITE),
                                       _errback=self.handle_error)
            return sent

    base = FTPHandler if args.mode == "plain" else TLS_FTPHandler

    class Handler(base):
        def process_command(self, cmd, *rest, **kwargs):
            shown = "***" if cmd == "PASS" else (rest[0] if rest else "")
            log.line("CMD %s %s" % (cmd, shown))
            if args.mode == "fail451" and cmd == "RETR":
                self.respond("451 Requested action aborted: local error in processing.")
                return
            return super().process_command(cmd, *rest, **kwargs)

        def on_login(self, username):
            log.line("LOGIN %s" % username)

        def on_login_failed(self, username, password):
            log.line("LOGIN-FAILED %s" % username)

    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.masquerade_address = None
    Handler.banner = "catalogue ready"
    Handler.auth_failed_timeout = 0  # answer a wrong login at once
    if base is TLS_FTPHandler:
        Handler.certfile = cert_path
        Handler.keyfile = key_path
        Handler.tls_control_required = True
        Handler.tls_data_required = True
        Handler.dtp_handler = DataHandler
    server = FTPServer((args.host, 0), Handler)
    return server, server.socket.getsockname()[1], server.serve_forever, server.close_all


def silent_server(args):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((args.host, 0))
    sock.listen(16)
    held = []

    def serve():
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            held.append(conn)  # never answered

    return sock, sock.getsockname()[1], serve, sock.close


def https_server(args, log, cert_path, key_path):
    root = args.root

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=root, **kw)

        def log_message(self, fmt, *a):
            auth = "auth" if self.headers.get("Authorization") else "no-auth"
            log.line("HTTP %s %s" % (self.requestline, auth))

    server = http.server.ThreadingHTTPServer((args.host, 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_path, key_path)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server, server.server_address[1], server.serve_forever, server.shutdown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--ca-file", required=True)
    parser.add_argument("--mode", default="ftps",
                        choices=["ftps", "plain", "wrong-name", "throttle", "silent", "fail451", "https"])
    parser.add_argument("--rate", type=int, default=1024)
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--log", default="")
    args = parser.parse_args()

    log = Log(args.log)
    folder = tempfile.mkdtemp(prefix="fake_ftps_")
    ca_pem, cert_path, key_path = make_certificates(args.host, args.mode == "wrong-name", folder)
    if args.mode == "silent":
        _, port, serve, close = silent_server(args)
    elif args.mode == "https":
        _, port, serve, close = https_server(args, log, cert_path, key_path)
    else:
        _, port, serve, close = ftp_server(args, log, cert_path, key_path)
    write_atomically(args.ca_file, ca_pem)
    write_atomically(args.port_file, str(port).encode())

    threading.Thread(target=serve, daemon=True).start()
    # The rest of standard input: its end is the signal to stop.
    while sys.stdin.read(4096):
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
