// The program from the build's bundle, driven by the published MCP client over a fixture home
// with junk, large files, downloads, the app's database and its settings. Every answer is held
// against facts measured apart from the server, and nothing in the home may change.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  allocated,
  allocatedBytes,
  appVersion,
  byteTexts,
  connect,
  dateText,
  snapshot,
  splitAction,
  temporaryFolder,
  testTimeout,
  write,
  writeDatabase,
  writeSettings,
} from './support.mjs';

const MB = 1_000_000;
const day = 86_400;
const instructions =
  "Read-only tools about this Mac's storage, junk, memory and health. Nothing is removed: suggest the person reviews cleanups in Kiv Tidewell.";
const limitProperty = { type: 'integer', description: 'How many to list (default 10, at most 50)' };
const catalogue = [
  ['disk_space', 'Free and used space of each disk of this Mac, including space macOS can free by itself.', {}],
  ['mac_profile', "This Mac's model, chip, memory, macOS version, uptime and battery.", {}],
  ['mac_health', 'The Mac Health grade (A to E), the checks behind it and the most useful thing to do.', {}],
  ['memory_usage', 'Memory use, memory pressure and the apps using the most memory.', {}],
  [
    'junk_summary',
    'Scans for caches, logs and other junk that can be cleaned safely, and gives the total per kind. Removes nothing.',
    {},
  ],
  [
    'large_files',
    'The largest files in the home folder.',
    { minimum_mb: { type: 'integer', description: 'Smallest size in megabytes (default 100)' }, limit: limitProperty },
  ],
  ['recent_downloads', 'Old and large files in the Downloads folder.', { limit: limitProperty }],
  [
    'folder_sizes',
    'The biggest folders directly inside a folder of the home folder.',
    { path: { type: 'string', description: 'A folder in the home folder, such as ~/Library. Default: the home folder.' } },
  ],
  [
    'explain_path',
    'Explains what a file or folder is and whether removing it is safe.',
    { path: { type: 'string', description: 'The full path, or one starting with ~/' } },
  ],
  ['recent_cleanups', 'What Kiv Tidewell removed lately (its History).', { limit: limitProperty }],
];

// A home as the app leaves it: caches and logs, large files, downloads, the database with two
// cleanups and one ignored file, and settings that would change the scans if they were read.
function makeHome(t, now) {
  const home = temporaryFolder(t);
  const lib = (p) => path.join(home, 'Library', p);
  write(lib('Caches/com.example.editor/index.db'), 'e'.repeat(70_000));
  write(lib('Caches/com.example.editor/thumbs/1.png'), 'p'.repeat(9_000));
  write(lib('Caches/com.example.viewer.data'), 'v'.repeat(150_000));
  write(lib('Logs/ExampleTool/run.log'), 'l'.repeat(30_000));
  write(lib('Logs/crash.ips'), 'c'.repeat(5_000));
  allocated(path.join(home, 'Movies/holiday.mov'), 53 * MB);
  allocated(path.join(home, 'Documents/disk.iso'), 51 * MB);
  allocated(path.join(home, 'Movies/ignored.mov'), 52 * MB);
  allocated(path.join(home, 'Documents/medium.bin'), 5 * MB);
  write(path.join(home, 'Downloads/setup.dmg'), 's'.repeat(400_000));
  write(path.join(home, 'Downloads/photos/a.jpg'), 'a'.repeat(120_000));
  write(path.join(home, 'Downloads/photos/b.jpg'), 'b'.repeat(60_000));
  write(path.join(home, 'Downloads/notes.txt'), 'n'.repeat(2_000));
  writeDatabase(home, {
    history: [
      { date: now - 3 * day, area: 'cleanup', title: 'Cleanup', itemCount: 3, bytes: 1_234_567, failedCount: 0 },
      { date: now - day, area: 'files', title: 'Large files', itemCount: 1, bytes: 52_000_000, failedCount: 1 },
    ],
    ignore: [{ kind: 'path', value: path.join(home, 'Movies/ignored.mov'), title: 'ignored.mov', added: now - day }],
  });
  writeSettings(home, 'com.kiv.tidewell.mac', {
    threatsFound: 3,
    lastThreatScan: now - 2 * day,
    lastSmartScan: now - day,
    lastSmartScanJunk: 2_500_000_000,
    largeFileMegabytes: 1,
    disabledJunkCategories: ['userCaches', 'userLogs'],
  });
  return home;
}

const lines = (text) => text.split('\n');

test('the published client negotiates, lists the ten tools and calls each over a fixture home', { timeout: testTimeout }, async (t) => {
  const now = Math.floor(Date.now() / 1000);
  const home = makeHome(t, now);
  // What the home must look like at the end: only the test itself changes it.
  let expected = snapshot(home);
  const server = await connect({ home });

  await t.test('initialize', () => {
    const initialize = server.received.find((m) => m.id !== undefined && m.result?.protocolVersion);
    // The client asks for a newer version than the server speaks and accepts the server's newest.
    assert.equal(initialize.result.protocolVersion, '2025-06-18');
    assert.deepEqual(server.client.getServerVersion(), { name: 'kiv-tidewell', title: 'Kiv Tidewell', version: appVersion });
    assert.deepEqual(server.client.getServerCapabilities(), { tools: { listChanged: false } });
    assert.equal(server.client.getInstructions(), instructions);
  });

  await t.test('tools/list', async () => {
    const { tools } = await server.client.listTools();
    assert.deepEqual(
      tools,
      catalogue.map(([name, description, properties]) => ({
        name,
        description,
        inputSchema: { type: 'object', properties, additionalProperties: false },
        annotations: { readOnlyHint: true, destructiveHint: false, openWorldHint: false },
      })),
    );
  });

  await t.test('disk_space names the startup disk with its size', async () => {
    const { body } = splitAction(await server.call('disk_space', {}));
    const total = Number(execFileSync('df', ['-B1', '--output=size', '/'], { encoding: 'utf8' }).split('\n')[1]);
    const [totalText] = byteTexts(total);
    assert.match(body, new RegExp(`^.+: .+ free of ${totalText.replace('.', '\\.')}, the startup disk$`, 'm'));
  });

  await t.test('mac_profile has every line and never an action', async () => {
    const text = await server.call('mac_profile', {});
    assert.equal(splitAction(text).action, null);
    const keys = lines(text).map((l) => l.slice(0, l.indexOf(':')));
    assert.deepEqual(keys.slice(0, 5), ['Model', 'Chip', 'Memory', 'macOS', 'Running for']);
    assert.match(text, /^Running for: \d+ days$/m);
  });

  await t.test('mac_health reflects the app settings, and their change at the next call', async () => {
    const first = await server.call('mac_health', {});
    assert.match(first, /^Mac Health: [A-E], [a-z ]+ \(\d+ of 100\)\.$/m);
    assert.ok(lines(first).includes('Malware: 3 found'), first);
    assert.ok(lines(first).includes(`Junk: ${byteTexts(2_500_000_000)[0]} to clean`), first);
    assert.ok(lines(first).includes('Most useful now: Remove what was found. The last malware scan found 3 items.'), first);
    assert.equal(splitAction(first).action, 'Protection: The last malware scan found 3 items.');

    // As the app writes it after another scan, with the server still running.
    assert.deepEqual(snapshot(home), expected);
    writeSettings(home, 'com.kiv.tidewell.mac', { threatsFound: 0, lastSmartScanJunk: 0 });
    expected = snapshot(home);
    const second = await server.call('mac_health', {});
    assert.ok(lines(second).includes('Malware: Nothing found, checked 2 days ago'), second);
    assert.ok(lines(second).includes('Junk: Clean'), second);
    assert.ok(!second.includes('Remove what was found'), second);
  });

  await t.test('memory_usage', async () => {
    const text = await server.call('memory_usage', {});
    assert.match(lines(text)[0], /^Memory: .+ used of .+, pressure [a-z]+\.$/);
  });

  await t.test('junk_summary totals the caches and logs, whatever categories the app has turned off', async () => {
    const caches = ['com.example.editor', 'com.example.viewer.data'].map((n) => allocatedBytes(path.join(home, 'Library/Caches', n)));
    const logs = ['ExampleTool', 'crash.ips'].map((n) => allocatedBytes(path.join(home, 'Library/Logs', n)));
    const sum = (a) => a.reduce((x, y) => x + y, 0);
    const [total, cacheText, logText] = byteTexts(sum(caches) + sum(logs), sum(caches), sum(logs));
    const text = await server.call('junk_summary', {});
    assert.equal(
      text,
      `${total} can be cleaned safely:\nUser cache files: ${cacheText}\nUser log files: ${logText}\n\n` +
        'To act on this, open Kiv Tidewell \u203A Cleanup: Nothing is removed until you press Clean.',
    );
  });

  await t.test('large_files lists the files from the default threshold up, without the ignored one', async () => {
    const [holiday, disk] = byteTexts(
      allocatedBytes(path.join(home, 'Movies/holiday.mov')),
      allocatedBytes(path.join(home, 'Documents/disk.iso')),
    );
    // The app's own threshold of 1 MB would bring in medium.bin; the server uses the default.
    assert.equal(
      await server.call('large_files', { minimum_mb: 1 }),
      `Largest files:\n${holiday}  ~/Movies/holiday.mov\n${disk}  ~/Documents/disk.iso\n\n` +
        'To act on this, open Kiv Tidewell \u203A Files: Files lists them; nothing is ticked.',
    );
    assert.equal(
      await server.call('large_files', { minimum_mb: 52, limit: 0 }),
      `Largest files:\n${holiday}  ~/Movies/holiday.mov\n\n` +
        'To act on this, open Kiv Tidewell \u203A Files: Files lists them; nothing is ticked.',
    );
    assert.equal(await server.call('large_files', {}), 'No files of 100 MB or more in your home folder.');
  });

  await t.test('recent_downloads lists the Downloads folder by size', async () => {
    const sizes = ['setup.dmg', 'photos', 'notes.txt'].map((n) => allocatedBytes(path.join(home, 'Downloads', n)));
    const [total, setup, photos] = byteTexts(sizes[0] + sizes[1] + sizes[2], sizes[0], sizes[1]);
    assert.equal(
      await server.call('recent_downloads', { limit: 2 }),
      `Downloads to look at (${total}):\n${setup}  setup.dmg\n${photos}  photos\n\n` +
        'To act on this, open Kiv Tidewell \u203A Files: Files \u203A Downloads',
    );
  });

  await t.test('folder_sizes lists the folders of ~/Library by their size on disk', async () => {
    const library = path.join(home, 'Library');
    const children = fs
      .readdirSync(library)
      .map((name) => [name, allocatedBytes(path.join(library, name))])
      .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
    const texts = byteTexts(...children.map(([, bytes]) => bytes));
    assert.equal(
      await server.call('folder_sizes', { path: '~/Library' }),
      ['In ~/Library:', ...children.map(([name], i) => `${texts[i]}  ${name}`)].join('\n') +
        '\n\nTo act on this, open Kiv Tidewell \u203A Storage Map: See every folder by size.',
    );
    const home_ = await server.call('folder_sizes', {});
    assert.match(home_, /^In your home folder:\n/);
    assert.match(home_, /^.+  Movies$/m);
  });

  await t.test('explain_path explains a place without an action', async () => {
    const text = await server.call('explain_path', { path: '~/Library/Caches' });
    assert.equal(splitAction(text).action, null);
    assert.match(text, /cache/i);
  });

  await t.test('recent_cleanups tells the history rows, newest first', async () => {
    const [cleanupBytes, filesBytes] = byteTexts(1_234_567, 52_000_000);
    assert.equal(
      await server.call('recent_cleanups', {}),
      `${dateText(home, now - day)} — Large files: 1 item, ${filesBytes}\n` +
        `${dateText(home, now - 3 * day)} — Cleanup: 3 items, ${cleanupBytes}`,
    );
    assert.equal(await server.call('recent_cleanups', { limit: 1 }), `${dateText(home, now - day)} — Large files: 1 item, ${filesBytes}`);
  });

  const { code, signal, stderr } = await server.close();
  assert.deepEqual({ code, signal, stderr }, { code: 0, signal: null, stderr: '' });
  assert.deepEqual(snapshot(home), expected);
});
