// The bridge between page and backend: every command reaches the real command
// table, answers arrive as parsed JSON or as the error text itself, serial
// commands keep their order while the window stays responsive, and no page of
// another origin can reach the bridge.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { once } from "node:events";
import path from "node:path";
import { after, before, test } from "node:test";

import { launchBlanko, paths } from "./lib/app.mjs";
import { cliInvoke, makeJpeg, tempFolder } from "./lib/fixtures.mjs";

let app;
before(async () => { app = await launchBlanko(); });
after(async () => { await app?.close(); });

test("read_metadata in the window answers what blanko-cli answers for the same file", async (t) => {
  const folder = tempFolder(t);
  const photo = makeJpeg(folder, "urlaub.jpg",
    ["-Artist=Erika Mustermann", "-GPSLatitude=48.1", "-GPSLatitudeRef=N", "-Model=Kamera X"]);
  const answer = await app.invoke("read_metadata", { paths: [photo] });
  assert.deepEqual(answer, { value: cliInvoke(paths.cli, "read_metadata", { paths: [photo] }) });
  const [report] = answer.value;
  assert.equal(report.name, "urlaub.jpg");
  assert.ok(report.private.some((item) => item.value === "Erika Mustermann"), "the author is found");
});

test("clean_files in the window cleans as blanko-cli does", async (t) => {
  const folder = tempFolder(t);
  fs.mkdirSync(path.join(folder, "window"));
  fs.mkdirSync(path.join(folder, "cli"));
  const tags = ["-Artist=Erika Mustermann", "-Model=Kamera X"];
  const inWindow = makeJpeg(path.join(folder, "window"), "bild.jpg", tags);
  const inCli = makeJpeg(path.join(folder, "cli"), "bild.jpg", tags);
  const args = (file) => ({ paths: [file], preserveMtime: true, workOnCopy: true });

  const answer = await app.invoke("clean_files", args(inWindow));
  const expected = cliInvoke(paths.cli, "clean_files", args(inCli));
  const sameFolder = JSON.parse(JSON.stringify(expected).replaceAll(
    path.join(folder, "cli"), path.join(folder, "window")));
  assert.deepEqual(answer, { value: sameFolder });
  assert.equal(answer.value[0].ok, true);
  assert.ok(fs.existsSync(answer.value[0].output), "the cleaned copy exists");
});

test("bad arguments and unknown commands reject with the error text itself", async (t) => {
  const folder = tempFolder(t);
  const photo = makeJpeg(folder, "a.jpg", ["-Artist=X"]);
  const before = fs.readFileSync(photo);
  const cases = [
    ["read_metadata", undefined, "`paths`"],
    ["read_metadata", { paths: "/tmp" }, "`paths`"],
    ["read_metadata", { paths: ["/tmp", 3] }, "`paths`"],
    ["clean_files", { paths: [photo], preserveMtime: true }, "`workOnCopy`"],
    ["clean_files", { paths: [photo], preserveMtime: "true", workOnCopy: false }, "`preserveMtime`"],
    ["Read_metadata", { paths: [] }, "Befehl `Read_metadata` nicht gefunden"],
    ["delete_everything", {}, "Befehl `delete_everything` nicht gefunden"],
  ];
  for (const [command, args, expected] of cases) {
    const answer = await app.invoke(command, args);
    assert.equal(answer.type, "string", `${command} rejects with a text`);
    assert.ok(answer.error.includes(expected), `${command}: ${answer.error}`);
  }
  assert.deepEqual(fs.readFileSync(photo), before, "a rejected clean_files touches nothing");
});

test("the other commands answer through their tasks", async () => {
  assert.deepEqual(await app.invoke("read_metadata", { paths: [], ignored: 1 }), { value: [] });
  assert.deepEqual(
    await app.invoke("clean_files", { paths: [], preserveMtime: false, workOnCopy: false }),
    { value: [] });
  for (const command of ["check_update", "install_update"]) {
    const answer = await app.invoke(command, { paths: ["ignored"] });
    assert.equal(answer.type, "string");
    assert.match(answer.error, /Update/);
  }
});

test("a second read_metadata waits for the long first one while the window stays responsive " +
  "and tells its progress",
  async (t) => {
    const folder = tempFolder(t);
    const many = path.join(folder, "viele");
    fs.mkdirSync(many);
    // Enough files to keep warm ExifTool sessions on every core busy for a while.
    const count = 300;
    const original = makeJpeg(many, "bild-000.jpg", ["-Artist=X"]);
    for (let i = 1; i < count; ++i) {
      fs.copyFileSync(original, path.join(many, `bild-${String(i).padStart(3, "0")}.jpg`));
    }
    const single = makeJpeg(folder, "einzeln.jpg", ["-Artist=Y"]);

    await app.session.execute(`
      window.probe = { frames: 0, order: [], framesWhenLongAnswered: null, progress: [] };
      window.blanko.listen("progress", ({ payload }) => {
        window.probe.progress.push({ ...payload, answered: window.probe.order.length });
      });
      const tick = () => { window.probe.frames += 1; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
      const [many, single] = arguments;
      window.blanko.invoke("read_metadata", { paths: [many] }).then((reports) => {
        window.probe.framesWhenLongAnswered = window.probe.frames;
        window.probe.order.push(["long", reports.length]);
      });
      window.blanko.invoke("read_metadata", { paths: [single] }).then((reports) => {
        window.probe.order.push(["short", reports.length]);
      });`, [many, single]);

    // While the long call runs, WebDriver (served by the window's main thread)
    // still reaches the page, and the page keeps drawing frames.
    const frames = [];
    for (;;) {
      const [drawn, answered] =
        await app.session.execute("return [window.probe.frames, window.probe.order.length]");
      if (answered > 0) break;
      frames.push(drawn);
      await new Promise((resolve) => setTimeout(resolve, 150));
    }
    assert.ok(frames.length >= 2, "the page was reached while the long call ran");
    assert.ok(frames.at(-1) > frames[0], `frames advanced: ${JSON.stringify(frames)}`);

    const probe = await app.session.executeAsync(`
      const done = arguments[0];
      const wait = () => window.probe.order.length === 2 ? done(window.probe) : setTimeout(wait, 50);
      wait();`);
    assert.deepEqual(probe.order, [["long", count], ["short", 1]]);

    // Progress of each call comes before its answer: from none to all, never back.
    const long = probe.progress.filter((event) => event.total === count);
    assert.ok(long.every((event) => event.command === "read_metadata" && event.answered === 0),
      JSON.stringify(probe.progress));
    assert.deepEqual([long[0].done, long.at(-1).done], [0, count]);
    assert.ok(long.every((event, i) => i === 0 || event.done >= long[i - 1].done));
    const short = probe.progress.filter((event) => event.total === 1);
    assert.deepEqual(short.map((event) => [event.done, event.answered]), [[0, 1], [1, 1]]);
  });

test("a page of another origin cannot load, in the view or in a frame", async (t) => {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    response.setHeader("Content-Type", "text/html");
    response.end(`<script>window.webkit.messageHandlers.blanko.postMessage(
      JSON.stringify({command: "read_metadata", args: {paths: ["/"]}}))</script>`);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  t.after(() => server.close());
  const foreign = `http://127.0.0.1:${server.address().port}`;

  await app.session.command("POST", "/timeouts", { pageLoad: 3000 });
  await app.session.navigate(`${foreign}/navigation`).catch(() => {});
  assert.equal(await app.session.url(), "blanko://localhost/index.html");

  const frames = await app.session.executeAsync(`
    const [foreign, done] = arguments;
    const received = [];
    window.addEventListener("message", (event) => received.push(String(event.data)));
    const data = "data:text/html," + encodeURIComponent(
      "<script>window.webkit.messageHandlers.blanko.postMessage(JSON.stringify(" +
      "{command:'check_update',args:{}})).then(a => parent.postMessage('answered:' + a, '*')," +
      " e => parent.postMessage('refused:' + e, '*'));<\/script>");
    const frameUris = [];
    for (const source of [foreign + "/frame", data]) {
      const frame = document.createElement("iframe");
      frame.src = source;
      document.body.append(frame);
    }
    setTimeout(() => done({
      received,
      frames: [...document.querySelectorAll("iframe")].map((frame) => {
        try { return frame.contentWindow.location.href; } catch { return "cross-origin"; }
      }),
    }), 1500);`, [foreign]);
  assert.deepEqual(frames.received, [], "no frame reached the bridge");
  assert.deepEqual(frames.frames, ["about:blank", "about:blank"], "neither frame loaded");
  assert.deepEqual(requests, [], "the foreign server was never asked");
  assert.equal(await app.session.url(), "blanko://localhost/index.html");
});
