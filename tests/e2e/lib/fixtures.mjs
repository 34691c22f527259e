// Files for the tests: temporary folders and small JPEGs with tags.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function tempFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "blanko-e2e-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// A small JPEG made by ImageMagick, tagged by ExifTool ("-Artist=…" each).
export function makeJpeg(folder, name, tagAssignments = []) {
  const file = path.join(folder, name);
  execFileSync("/usr/bin/convert", ["-size", "48x32", "gradient:red-blue", file]);
  if (tagAssignments.length) {
    execFileSync("exiftool", ["-q", "-overwrite_original", ...tagAssignments, file]);
  }
  return file;
}

// Runs blanko-cli's invoke and gives the parsed answer.
export function cliInvoke(cli, command, args) {
  const output = execFileSync(cli, ["invoke", command, JSON.stringify(args)], {
    encoding: "utf8",
  });
  return JSON.parse(output);
}

// A one-page PDF made by Ghostscript, with author and title set by ExifTool.
export function makePdf(folder, name) {
  const file = path.join(folder, name);
  execFileSync("gs", ["-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", `-sOutputFile=${file}`,
    "-c", "showpage"]);
  execFileSync("exiftool", ["-q", "-overwrite_original", "-Author=Max Mustermann",
    "-Title=Geheimer Vertrag", file]);
  return file;
}

// A bitmap without any metadata of its own.
export function makeBmp(folder, name) {
  const file = path.join(folder, name);
  execFileSync("/usr/bin/convert", ["-size", "48x32", "gradient:green-blue", file]);
  return file;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// A ZIP package of stored (uncompressed) entries, given as name → text.
function writeZip(file, entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, text] of Object.entries(entries)) {
    const nameBytes = Buffer.from(name);
    const data = Buffer.from(text);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    local.writeUInt16LE(0x21, 12); // 1980-01-01
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x21, 14);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, data);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + data.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(centrals.length / 2, 8);
  end.writeUInt16LE(centrals.length / 2, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  fs.writeFileSync(file, Buffer.concat([...locals, directory, end]));
}

// A Word document with creator, title and company in its property parts.
export function makeDocx(folder, name) {
  const file = path.join(folder, name);
  writeZip(file, {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    "docProps/core.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>Max Mustermann</dc:creator><dc:title>Geheim</dc:title></cp:coreProperties>',
    "docProps/app.xml": '<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Company>Beispiel GmbH</Company></Properties>',
    "word/document.xml": "<w:document/>",
  });
  return file;
}
