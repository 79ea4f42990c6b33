// The program on plain pipes: the bytes it answers to raw lines, the order of replies behind a
// running scan, a standard input it cannot read, and a client that stops reading.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { appVersion, environment, program, runRaw, temporaryFolder, testTimeout, write } from './support.mjs';

const initializeResult = (protocolVersion) =>
  '"result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Read-only tools about this Mac\'s ' +
  'storage, junk, memory and health. Nothing is removed: suggest the person reviews cleanups in Kiv Tidewell.",' +
  `"protocolVersion":"${protocolVersion}","serverInfo":{"name":"kiv-tidewell","title":"Kiv Tidewell","version":"${appVersion}"}}`;

test('raw lines get byte-exact replies, one line each, in order', { timeout: testTimeout }, async (t) => {
  const home = temporaryFolder(t);
  const rows = [
    // [what is sent, what comes back]
    ['{"jsonrpc":"2.0","id":1,"method":"ping"}\r\n', '{"id":1,"jsonrpc":"2.0","result":{}}\n'],
    ['\n\r\n\r', ''],
    ['   \n', '{"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"}\n'],
    ['[{"id":2,"method":"ping"}]\r', '{"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"}\n'],
    ['{"id":"x","method":"Initialize"}\n', '{"error":{"code":-32601,"message":"Method not found"},"id":"x","jsonrpc":"2.0"}\n'],
    ['{"id":7}\n', '{"error":{"code":-32600,"message":"Invalid request"},"id":7,"jsonrpc":"2.0"}\n'],
    ['{"method":"ping"}\n', ''],
    ['{"method":"notifications/initialized","jsonrpc":"2.0"}\n', ''],
    ['{"id":null,"method":"ping"}\n', '{"id":null,"jsonrpc":"2.0","result":{}}\n'],
    [
      '{"id":{"k":[1]},"method":"tools/call","params":{"name":"format_disk"}}\n',
      '{"error":{"code":-32602,"message":"Unknown tool"},"id":{"k":[1]},"jsonrpc":"2.0"}\n',
    ],
    [
      '{"id":3,"method":"tools/call","params":{"name":"explain_path","arguments":{"path":"~/Library/Caches/x\\ny"}}}\n',
      '{"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"There is nothing at ~/Library/Caches/x\\ny.","type":"text"}],' +
        '"isError":false}}\n',
    ],
    ['{"id":4,"method":"initialize","params":{"protocolVersion":"2025-11-25"}}\n', `{"id":4,"jsonrpc":"2.0",${initializeResult('2025-06-18')}}\n`],
    // The last line has no line end.
    ['{"id":5,"method":"initialize","params":{"protocolVersion":"2025-03-26"}}', `{"id":5,"jsonrpc":"2.0",${initializeResult('2025-03-26')}}\n`],
  ];
  const run = await runRaw({ home, input: rows.map(([sent]) => sent).join('') });
  assert.equal(run.stdout, rows.map(([, reply]) => reply).join(''));
  assert.deepEqual({ code: run.code, signal: run.signal, stderr: run.stderr }, { code: 0, signal: null, stderr: '' });
  assert.deepEqual(fs.readdirSync(home), []);
});

test('a ping sent behind a junk scan is answered after it', { timeout: testTimeout }, async (t) => {
  const home = temporaryFolder(t);
  write(path.join(home, 'Library/Caches/com.example.editor/index.db'), 'e'.repeat(50_000));
  const run = await runRaw({
    home,
    input:
      '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"junk_summary"}}\n' +
      '{"jsonrpc":"2.0","id":2,"method":"ping"}\n',
  });
  const replies = run.stdout.split('\n');
  assert.equal(replies.length, 3, run.stdout);
  assert.equal(replies[2], '');
  assert.match(replies[0], /^\{"id":1,"jsonrpc":"2\.0","result":\{"content":\[\{"text":".+ can be cleaned safely:\\nUser cache files: /);
  assert.equal(replies[1], '{"id":2,"jsonrpc":"2.0","result":{}}');
  assert.deepEqual({ code: run.code, signal: run.signal, stderr: run.stderr }, { code: 0, signal: null, stderr: '' });
});

test('a standard input that cannot be read is told once on standard error', { timeout: testTimeout }, async (t) => {
  const home = temporaryFolder(t);
  const folder = fs.openSync(home, 'r');
  t.after(() => fs.closeSync(folder));
  const run = await runRaw({ home, stdin: folder });
  assert.deepEqual(run, { stdout: '', stderr: 'kiv-cleaner-mcp: Is a directory\n', code: 0, signal: null });
});

test('a client that closes its reading end ends the program with status 0', { timeout: testTimeout }, async (t) => {
  const home = temporaryFolder(t);
  const child = spawn(program, [], { env: environment(home), stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const ended = new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal })));
  await new Promise((resolve) => {
    child.stdout.once('close', resolve);
    child.stdout.destroy();
  });
  // Standard input stays open: only the failed write of this reply can end the program.
  child.stdin.write('{"jsonrpc":"2.0","id":1,"method":"tools/list"}\n');
  assert.deepEqual({ ...(await ended), stderr }, { code: 0, signal: null, stderr: '' });
  child.stdin.destroy();
});
