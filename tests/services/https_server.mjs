// A real HTTPS server on 127.0.0.1 for the updater's tests: it serves the
// files of one folder as they are at the moment of each request (so a test
// can publish a release between two calls), answers 404 for anything else,
// and with a rate sends its answers slowly (so a test can stop an update in
// the middle of its download). Its certificate comes from the tests' own
// certificate authority.
//
//   node https_server.mjs FOLDER CERTIFICATE KEY [BYTES_PER_SECOND]
// prints the port it listens on, then serves until it is ended.
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import { pathToFileURL } from "node:url";

function send(response, data, rate) {
  response.writeHead(200, { "Content-Length": data.length });
  if (!rate) return response.end(data);
  // A tenth of the rate every tenth of a second.
  const chunk = Math.max(1, Math.floor(rate / 10));
  let offset = 0;
  const next = () => {
    if (response.destroyed) return;
    response.write(data.subarray(offset, offset + chunk));
    offset += chunk;
    if (offset >= data.length) response.end();
    else setTimeout(next, 100);
  };
  next();
}

// Starts serving `root`; resolves to {port, close()}.
export function serveFolder({ root, certificate, key, rate = 0 }) {
  const base = path.resolve(root);
  const server = https.createServer({
    cert: fs.readFileSync(certificate),
    key: fs.readFileSync(key),
  }, (request, response) => {
    const name = decodeURIComponent(new URL(request.url, "https://127.0.0.1").pathname);
    const file = path.resolve(base, `.${name}`);
    fs.readFile(file.startsWith(base + path.sep) ? file : base, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
      } else {
        send(response, data, rate);
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve({
      port: server.address().port,
      close: () => new Promise((done) => {
        server.closeAllConnections();
        server.close(done);
      }),
    }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [root, certificate, key, rate] = process.argv.slice(2);
  const { port } = await serveFolder({ root, certificate, key, rate: Number(rate ?? 0) });
  process.stdout.write(`${port}\n`);
  process.on("SIGTERM", () => process.exit(0));
}
