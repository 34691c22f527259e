// The updater from the window. The window runs from an installed bundle, as
// a user's copy does; it is the tests' own build of the window, which takes
// the address, key and certificate authority of this test's HTTPS server from
// the environment (the installed program has them compiled in). Releases are
// made by scripts/release from copies of that bundle and signed with a
// minisign key made here; the server's certificate comes from a certificate
// authority that only this test trusts.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";

import { serveFolder } from "../services/https_server.mjs";
import { launchBlanko } from "./lib/app.mjs";
import { waitFor } from "./lib/processes.mjs";

const buildDir = process.env.BLANKO_BUILD_DIR;
const sourceDir = process.env.BLANKO_SOURCE_DIR;
const run = (program, args) => execFileSync(program, args, { stdio: ["ignore", "pipe", "pipe"] });

let folder;
let installed;
let site;
let server;
let app;

// A certificate authority and a certificate it signed for 127.0.0.1.
function makeCertificates(tls) {
  fs.mkdirSync(tls);
  const file = (name) => path.join(tls, name);
  run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
    "-nodes", "-days", "2", "-subj", "/CN=Blanko test authority",
    "-keyout", file("authority.key"), "-out", file("authority.pem")]);
  run("openssl", ["req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
    "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", file("server.key"), "-out", file("server.csr")]);
  fs.writeFileSync(file("server.ext"), "subjectAltName=IP:127.0.0.1\n");
  run("openssl", ["x509", "-req", "-days", "2", "-in", file("server.csr"),
    "-CA", file("authority.pem"), "-CAkey", file("authority.key"), "-CAcreateserial",
    "-extfile", file("server.ext"), "-out", file("server.pem")]);
  return { authority: file("authority.pem"), certificate: file("server.pem"), key: file("server.key") };
}

// Publishes the installed bundle as release `version`: a copy with that
// version in its marker and its programs stripped (a smaller package).
function publish(version) {
  const tree = path.join(folder, "releases", version);
  fs.rmSync(tree, { recursive: true, force: true });
  fs.mkdirSync(path.dirname(tree), { recursive: true });
  run("cp", ["-a", "--", installed, tree]);
  const marker = path.join(tree, "share/blanko/bundle.json");
  fs.writeFileSync(marker, JSON.stringify({ ...JSON.parse(fs.readFileSync(marker)), version }));
  for (const program of ["blanko", "blanko-cli"]) run("strip", [path.join(tree, "bin", program)]);
  run(path.join(sourceDir, "scripts/release"), ["--tree", tree, "--key", path.join(folder, "release.key"),
    "--url", `https://127.0.0.1:${server.port}/`, site]);
}

const installedVersion = () =>
  JSON.parse(fs.readFileSync(path.join(installed, "share/blanko/bundle.json"))).version;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-update-"));
  const tls = makeCertificates(path.join(folder, "tls"));
  run("minisign", ["-G", "-W", "-p", path.join(folder, "release.pub"),
    "-s", path.join(folder, "release.key")]);
  installed = path.join(folder, "Programme", "blanko");
  run("cmake", ["--install", buildDir, "--prefix", installed]);
  fs.copyFileSync(process.env.BLANKO_TEST_UPDATER_BINARY, path.join(installed, "bin/blanko"));
  site = path.join(folder, "site");
  fs.mkdirSync(site);
  server = await serveFolder({ root: site, certificate: tls.certificate, key: tls.key });

  process.env.BLANKO_TEST_UPDATE_ENDPOINT = `https://127.0.0.1:${server.port}/manifest.json`;
  process.env.BLANKO_TEST_UPDATE_PUBLIC_KEY =
    fs.readFileSync(path.join(folder, "release.pub")).toString("base64");
  process.env.BLANKO_TEST_UPDATE_CERTIFICATE_AUTHORITY = tls.authority;
  app = await launchBlanko({ binary: path.join(installed, "bin/blanko") });
});

after(async () => {
  await app?.close();
  await server?.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test("check_update and install_update: nothing newer, then a newer release installed", async () => {
  publish("2.0.0");
  assert.deepEqual(await app.invoke("check_update"), { value: null });
  assert.deepEqual(await app.invoke("install_update"),
    { error: "Kein Update verfügbar", type: "string" });
  assert.equal(installedVersion(), "2.0.0");

  publish("2.0.1");
  assert.deepEqual(await app.invoke("check_update"), { value: "2.0.1" });
  assert.deepEqual(await app.invoke("install_update"), { value: null });
  assert.equal(installedVersion(), "2.0.1");
  // The window that replaced its own tree goes on working.
  assert.deepEqual(await app.invoke("read_metadata", { paths: [] }), { value: [] });
  assert.deepEqual(fs.readdirSync(path.dirname(installed)), ["blanko"]);
});

// The page's update flow, once the page has its update button. Its message
// box and confirmation are recorded instead of shown: the dialogs themselves
// are tested with the window.
test("the update button: up to date, then a newer release installed", async (t) => {
  if (!await app.session.execute("return !!document.getElementById('update-btn')")) {
    t.skip("the page has no update button yet");
    return;
  }
  const pressUpdateButton = async () => {
    await app.session.execute(`
      window.shown = [];
      window.alert = (text) => { window.shown.push(text); };
      window.confirm = (text) => { window.shown.push(text); return true; };
      document.getElementById('update-btn').click();`);
    await waitFor(() => app.session.execute(`
      const button = document.getElementById('update-btn');
      return !button.disabled && button.textContent === 'Nach Updates suchen'`),
    { timeout: 60000, what: "the update flow's end" });
    return app.session.execute("return window.shown");
  };

  // The program still runs as 2.0.0: only a later release is newer.
  publish("2.0.0");
  assert.deepEqual(await pressUpdateButton(), ["Du bist auf dem aktuellen Stand."]);

  publish("2.0.2");
  assert.deepEqual(await pressUpdateButton(), [
    "Update auf Version 2.0.2 verfügbar. Jetzt installieren?",
    "Update installiert. Bitte Blanko neu starten.",
  ]);
  assert.equal(installedVersion(), "2.0.2");
});
