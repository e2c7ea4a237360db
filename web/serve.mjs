// SPDX-License-Identifier: GPL-3.0-or-later
// A small static web server on a loopback port for the page's tests and its benchmark: it serves a folder with
// the types a browser wants, answers If-Modified-Since as ordinary servers do, counts the bytes it sends, and
// can be stopped and started again on the same port (the network gone and back, as a phone sees it).
import fs from "node:fs";
import http from "node:http";
import path from "node:path";

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript",
  ".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".png": "image/png",
  ".svg": "image/svg+xml", ".replay": "text/plain; charset=utf-8", ".txt": "text/plain; charset=utf-8",
};

export async function serve(folder) {
  const root = path.resolve(folder);
  const served = { bytes: 0, requests: 0 };
  const handle = (request, response) => {
    served.requests++;
    const send = (status, headers, body) => {
      const head = `HTTP/1.1 ${status}\r\n` + Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join("");
      served.bytes += head.length + 2 + (body ? body.length : 0);
      response.writeHead(status, headers);
      response.end(body);
    };
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    } catch (e) {
      return send(400, {}, null);
    }
    if (name.endsWith("/")) name += "index.html";
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile())
      return send(404, { "Content-Type": "text/plain" }, Buffer.from("not found"));
    const stat = fs.statSync(file);
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000).toUTCString();
    const since = request.headers["if-modified-since"];
    if (since && Date.parse(since) >= Date.parse(modified)) return send(304, { "Last-Modified": modified }, null);
    const body = fs.readFileSync(file);
    send(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                "Content-Length": body.length, "Last-Modified": modified }, body);
  };
  let server = null;
  let port = 0;
  const sockets = new Set();
  const start = () => new Promise((resolve, reject) => {
    server = http.createServer(handle);
    server.on("connection", (s) => {
      sockets.add(s);
      s.on("close", () => sockets.delete(s));
    });
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      port = server.address().port;
      resolve();
    });
  });
  const stop = () => new Promise((resolve) => {
    if (!server) return resolve();
    for (const s of sockets) s.destroy();
    server.close(() => resolve());
    server = null;
  });
  await start();
  return { url: `http://127.0.0.1:${port}/`, served, start, stop };
}
