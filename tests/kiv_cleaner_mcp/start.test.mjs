// How the program finds its app: started from the build's bundle, through a link, by a bare name,
// as a copy outside the bundle, with no arguments at all, from a fixture bundle of its own; and
// how it gets on without the app's database or settings. Every start is made by the published
// client, and none may write to standard error or leave anything behind.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import {
  appVersion,
  connect,
  databaseFile,
  domainFile,
  fixtureTool,
  program,
  snapshot,
  supportFolder,
  temporaryFolder,
  testTimeout,
  write,
  writeDatabase,
  writeSettings,
} from './support.mjs';

const helpers = path.dirname(program);
const appDomain = 'com.kiv.tidewell.mac';
const noHistory = 'History is not available.';
const lines = (text) => text.split('\n');

// A home whose app settings say three threats were found.
function homeWithSettings(t, domain = appDomain) {
  const home = temporaryFolder(t);
  writeSettings(home, domain, { threatsFound: 3 });
  return home;
}

// Starts the program, asks for its version and the two tools that show what it read, and checks
// that it ended cleanly with nothing on standard error and nothing changed in the home.
async function start(home, options = {}) {
  const before = snapshot(home);
  const server = await connect({ home, ...options });
  const version = server.client.getServerVersion().version;
  const health = await server.call('mac_health', {});
  const history = await server.call('recent_cleanups', {});
  const ended = await server.close();
  assert.deepEqual(
    { code: ended.code, signal: ended.signal, stderr: ended.stderr },
    { code: 0, signal: null, stderr: '' },
  );
  assert.deepEqual(snapshot(home), before);
  const threats = lines(health).find((l) => l.startsWith('Malware: '));
  return { version, threats, history };
}

// A copy of the program in a bundle of the test's own, with this Info.plist.
function fixtureBundle(t, info) {
  const bundle = path.join(temporaryFolder(t, 'kiv-mcp-bundle-'), 'Fixture.app');
  const copy = path.join(bundle, 'Contents/Helpers/kiv-cleaner-mcp');
  fs.mkdirSync(path.dirname(copy), { recursive: true });
  fs.copyFileSync(program, copy);
  fs.chmodSync(copy, 0o755);
  const entries = Object.entries(info)
    .map(([key, value]) => `\t<key>${key}</key>\n\t${value}`)
    .join('\n');
  write(
    path.join(bundle, 'Contents/Info.plist'),
    '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" ' +
      '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n' +
      `${entries}\n</dict>\n</plist>\n`,
  );
  return copy;
}

test('the way the program is started decides whether it finds its bundle', { timeout: testTimeout }, async (t) => {
  await t.test('from the bundle: its version and the app settings', async () => {
    const home = homeWithSettings(t);
    assert.deepEqual(await start(home), { version: appVersion, threats: 'Malware: 3 found', history: noHistory });
  });

  await t.test('through a link to the bundle: the same', async () => {
    const home = homeWithSettings(t);
    const link = path.join(temporaryFolder(t), 'kiv-cleaner-mcp');
    fs.symlinkSync(program, link);
    assert.deepEqual(await start(home, { command: link }), { version: appVersion, threats: 'Malware: 3 found', history: noHistory });
  });

  const outside = { version: 'development', threats: 'Malware: Not checked yet', history: noHistory };

  await t.test('by a bare name found on the search path, from another folder: development', async () => {
    const home = homeWithSettings(t);
    const env = { PATH: `${helpers}:${process.env.PATH}` };
    assert.deepEqual(await start(home, { command: 'kiv-cleaner-mcp', cwd: temporaryFolder(t), env }), outside);
    // From the program's own folder the bare name does lead to it.
    assert.deepEqual(await start(home, { command: 'kiv-cleaner-mcp', cwd: helpers, env }), {
      ...outside,
      version: appVersion,
      threats: 'Malware: 3 found',
    });
  });

  await t.test('a copy outside the bundle: development', async () => {
    const home = homeWithSettings(t);
    const copy = path.join(temporaryFolder(t), 'bin/kiv-cleaner-mcp');
    fs.mkdirSync(path.dirname(copy));
    fs.copyFileSync(program, copy);
    fs.chmodSync(copy, 0o755);
    assert.deepEqual(await start(home, { command: copy }), outside);
  });

  await t.test('with an empty argument vector: development', async () => {
    const home = homeWithSettings(t);
    assert.deepEqual(await start(home, { command: fixtureTool, args: ['exec-without-arguments', program] }), outside);
  });
});

test("a bundle's Info.plist is read key by key", { timeout: testTimeout }, async (t) => {
  await t.test('its version and the settings of its own identifier', async () => {
    const home = homeWithSettings(t, 'com.example.fixture');
    writeSettings(home, appDomain, { threatsFound: 8 });
    const copy = fixtureBundle(t, {
      CFBundleShortVersionString: '<string>7.1</string>',
      CFBundleVersion: '<string>710</string>',
      CFBundleIdentifier: '<string>com.example.fixture</string>',
    });
    assert.deepEqual(await start(home, { command: copy }), { version: '7.1', threats: 'Malware: 3 found', history: noHistory });
  });

  await t.test('a version that is no text, and no identifier: development and no settings', async () => {
    const home = homeWithSettings(t);
    const copy = fixtureBundle(t, { CFBundleShortVersionString: '<integer>7</integer>' });
    assert.deepEqual(await start(home, { command: copy }), {
      version: 'development',
      threats: 'Malware: Not checked yet',
      history: noHistory,
    });
  });

  await t.test('an identifier that leads out of the preferences folder opens nothing', async () => {
    const home = homeWithSettings(t, 'x');
    // Where "../x" would lead from the preferences folder.
    fs.renameSync(domainFile(home, 'x'), path.join(home, 'Library/x.plist'));
    const copy = fixtureBundle(t, {
      CFBundleShortVersionString: '<string>7.1</string>',
      CFBundleIdentifier: '<string>../x</string>',
    });
    assert.deepEqual(await start(home, { command: copy }), { version: '7.1', threats: 'Malware: Not checked yet', history: noHistory });
  });
});

test('without the app database or settings the program starts and creates nothing', { timeout: testTimeout }, async (t) => {
  await t.test('no database file, and no support folder', async () => {
    const home = temporaryFolder(t);
    assert.equal((await start(home)).history, noHistory);
    assert.deepEqual(fs.readdirSync(home), []);
  });

  await t.test('no database file in the support folder', async () => {
    const home = temporaryFolder(t);
    fs.mkdirSync(supportFolder(home), { recursive: true });
    assert.equal((await start(home)).history, noHistory);
    assert.deepEqual(fs.readdirSync(supportFolder(home)), []);
  });

  await t.test('a database, for comparison', async () => {
    const home = temporaryFolder(t);
    writeDatabase(home, { history: [] });
    assert.equal((await start(home)).history, 'Nothing has been cleaned with Kiv Tidewell yet.');
  });

  // Root, who runs the tests, opens any file whatever its mode: these cannot be opened by anyone.
  for (const [name, make] of [
    ['a folder at the database path', (file) => fs.mkdirSync(file, { recursive: true })],
    ['bytes that are not SQLite at the database path', (file) => write(file, 'not a database\n'.repeat(300))],
  ]) {
    await t.test(name, async () => {
      const home = homeWithSettings(t);
      make(databaseFile(home));
      assert.deepEqual(await start(home), { version: appVersion, threats: 'Malware: 3 found', history: noHistory });
    });
  }

  await t.test('a folder at the settings file: no settings', async () => {
    const home = temporaryFolder(t);
    fs.mkdirSync(domainFile(home, appDomain), { recursive: true });
    assert.equal((await start(home)).threats, 'Malware: Not checked yet');
  });
});
