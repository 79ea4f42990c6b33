// What the server's end-to-end tests share: the built program and fixture tool, fixture homes,
// facts measured independently of the server (sizes by find, texts by the fixture tool), the
// published client connected to the program, and raw runs of the program over pipes.
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through CTest`);
  return value;
}

export const program = required('KIV_MCP_PROGRAM');
export const fixtureTool = required('KIV_MCP_FIXTURE');
export const appVersion = required('KIV_APP_VERSION');
// The server's own waits are long on a busy machine; the client's default is 60 s.
export const requestTimeout = 300_000;
export const testTimeout = 540_000;

// The environment the program and the fixture tool run in: the fixture home, and one zone and
// locale so that both write dates and numbers alike.
export function environment(home) {
  const env = { HOME: home, TZ: 'UTC', LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', PATH: process.env.PATH };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS']) {
    if (process.env[name] !== undefined) env[name] = process.env[name];
  }
  return env;
}

export function temporaryFolder(t, prefix = 'kiv-mcp-') {
  const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

export function write(file, contents = '') {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, contents);
  return file;
}

// A file whose blocks are all allocated, without writing them.
export function allocated(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('fallocate', ['-l', String(bytes), file]);
  return file;
}

export function fixture(home, ...args) {
  return execFileSync(fixtureTool, args, { env: environment(home), encoding: 'utf8' });
}

export const supportFolder = (home) => path.join(home, 'Library/Application Support/Kiv Tidewell');
export const databaseFile = (home) => path.join(supportFolder(home), 'cleaner.sqlite');
export const domainFile = (home, domain) => path.join(home, 'Library/Preferences', `${domain}.plist`);

export function writeDatabase(home, spec) {
  fixture(home, 'database', databaseFile(home), JSON.stringify(spec));
}

export function writeSettings(home, domain, spec) {
  fixture(home, 'settings', home, domain, JSON.stringify(spec));
}

// The system's texts for byte counts, as the app shows them.
export function byteTexts(...counts) {
  return fixture(os.tmpdir(), 'bytes', ...counts.map(String)).split('\n').slice(0, counts.length);
}

export function dateText(home, seconds) {
  return fixture(home, 'date', String(seconds)).trimEnd();
}

// The space a file or folder takes on disk as find sees it: the allocated blocks of everything in
// it but folders, each inode once.
export function allocatedBytes(target) {
  const out = execFileSync('find', [target, '!', '-type', 'd', '-printf', '%i %b\\n'], { encoding: 'utf8' });
  const blocks = new Map();
  for (const line of out.split('\n').filter(Boolean)) {
    const [inode, count] = line.split(' ');
    blocks.set(inode, Number(count));
  }
  let total = 0;
  for (const count of blocks.values()) total += count * 512;
  return total;
}

// Names, kinds, sizes, modification times and contents of every entry below a folder.
export function snapshot(root) {
  const entries = [];
  const walk = (folder) => {
    for (const name of fs.readdirSync(folder).sort()) {
      const full = path.join(folder, name);
      const st = fs.lstatSync(full, { bigint: true });
      const entry = { path: path.relative(root, full), mode: st.mode, size: st.size, mtime: st.mtimeNs, ino: st.ino };
      if (st.isFile()) entry.sha256 = createHash('sha256').update(fs.readFileSync(full)).digest('hex');
      if (st.isSymbolicLink()) entry.target = fs.readlinkSync(full);
      entries.push(entry);
      if (st.isDirectory()) walk(full);
    }
  };
  walk(root);
  return entries;
}

// The published client, connected to the program through its own standard-input transport.
// `command` and `args` start the program (the program itself by default); `received` keeps every
// message the server sent.
export async function connect({ home, command = program, args = [], cwd, env = {} }) {
  const transport = new StdioClientTransport({
    command,
    args,
    cwd,
    env: { ...environment(home), ...env },
    stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (chunk) => (stderr += chunk));
  const received = [];
  // The client installs its handler at connect; each message passes through here first.
  let handler;
  Object.defineProperty(transport, 'onmessage', {
    get: () => handler && ((message) => { received.push(message); handler(message); }),
    set: (f) => (handler = f),
  });
  const client = new Client({ name: 'kiv-tests', version: '1.0.0' });
  await client.connect(transport, { timeout: requestTimeout });
  // The transport keeps its process to itself; the exit status is watched on it.
  const child = transport._process;
  const exited = new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once('exit', (code, signal) => resolve({ code, signal }));
  });
  const call = async (name, args) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: requestTimeout });
    if (result.isError !== false || result.content.length !== 1 || result.content[0].type !== 'text') {
      throw new Error(`${name} did not answer with one text: ${JSON.stringify(result)}`);
    }
    return result.content[0].text;
  };
  // Closes standard input, as a client does when it is done, and waits for the exit.
  const close = async () => {
    await client.close();
    const status = await exited;
    await new Promise((resolve) => setImmediate(resolve));
    return { ...status, stderr };
  };
  return { client, call, close, received, stderr: () => stderr };
}

// The program on plain pipes: `input` written in one write (or a descriptor as standard input),
// then standard input closed. Resolves with everything it wrote and how it ended.
export function runRaw({ home, input, stdin, cwd }) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [], {
      env: environment(home),
      cwd,
      stdio: [stdin ?? 'pipe', 'pipe', 'pipe'],
    });
    const out = [];
    const err = [];
    child.stdout.on('data', (c) => out.push(c));
    child.stderr.on('data', (c) => err.push(c));
    child.on('error', reject);
    child.on('close', (code, signal) =>
      resolve({ stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8'), code, signal }),
    );
    if (stdin === undefined) child.stdin.end(input);
  });
}

// The answer's text and its closing action line apart; no action line gives none.
export function splitAction(text) {
  const marker = '\n\nTo act on this, open Kiv Tidewell \u203A ';
  const at = text.lastIndexOf(marker);
  if (at < 0) return { body: text, action: null };
  return { body: text.slice(0, at), action: text.slice(at + marker.length) };
}
