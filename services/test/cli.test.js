'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');
const { parseOptions, defaultDataDir } = require('../src/options');

const SERVER = path.join(__dirname, '..', 'bin', 'server.js');

test('options: defaults, values and refusals', () => {
  const env = { XDG_DATA_HOME: '/data/home' };
  assert.deepEqual(parseOptions([], env), {
    port: 8080, host: '127.0.0.1', dataDir: '/data/home/ride-backend', transformIntervalMs: 1200, trustedProxies: [],
    logLevel: 'info',
  });
  assert.equal(defaultDataDir({}), path.join(os.homedir(), '.local', 'share', 'ride-backend'));
  const o = parseOptions(['--port', '0', '--data', '/tmp/x', '--transform-interval', '0.25', '--host=::1'], env);
  assert.deepEqual(o, {
    port: 0, host: '::1', dataDir: '/tmp/x', transformIntervalMs: 250, trustedProxies: [], logLevel: 'info',
  });
  const bounds = parseOptions(['--max-connections-per-address', '8', '--max-rooms-per-address=2', '--shard-size', '5',
    '--race-idle-timeout', '1.5', '--trusted-proxy', '127.0.0.1', '--trusted-proxy', '::1',
    '--public-url', 'https://rides.example.test/base/', '--log-level', 'debug', '--waiting-room-timeout', '30',
    '--max-races', '200', '--max-unsent-kb', '512'], env);
  assert.deepEqual(bounds, {
    port: 8080, host: '127.0.0.1', dataDir: '/data/home/ride-backend', transformIntervalMs: 1200,
    maxConnectionsPerAddress: 8, maxRoomsPerAddress: 2, shardSize: 5, raceIdleMs: 1500,
    trustedProxies: ['127.0.0.1', '::1'], publicUrl: 'https://rides.example.test/base', logLevel: 'debug',
    waitingMs: 30000, maxRaces: 200, maxUnsentBytes: 512 * 1024,
  });
  for (const bad of [['--port', 'x'], ['--port', '70000'], ['--port'], ['--transform-interval', '0'], ['--what'],
    ['--max-connections-per-address', '0'], ['--shard-size', '-1'], ['--max-rooms-per-address', '1.5'],
    ['--race-idle-timeout', '0'], ['--trusted-proxy', 'proxy.local'], ['--public-url', 'ftp://x/'],
    ['--public-url', 'http://x/?q=1'], ['--log-level', 'loud'], ['--log-level'],
    ['--waiting-room-timeout', '0'], ['--max-races', '0'], ['--max-unsent-kb', '8']]) {
    assert.throws(() => parseOptions(bad, env), undefined, bad.join(' '));
  }
});

test('bin/server.js prints one "listening" line, serves, and shuts down on SIGTERM with exit 0', async () => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-cli-'));
  const child = spawn(process.execPath, [SERVER, '--port', '0', '--data', dataDir, '--transform-interval', '0.1'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.resume();
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const url = await new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error(`no listening line: ${out}`)), 10000);
      child.stdout.on('data', () => {
        const m = /^listening (http:\/\/127\.0\.0\.1:(\d+))\n/.exec(out);
        if (m) { clearTimeout(t); resolve(m[1]); }
      });
    });
    const res = await fetch(`${url}/avatars/0.jpg`);
    assert.equal(res.status, 200);
    const s = io(`${url}/sprite/boatRaceRoom`, { transports: ['websocket'], forceNew: true, reconnection: false });
    await new Promise((resolve, reject) => { s.once('connect', resolve); s.once('connect_error', reject); });
    const closing = new Promise((resolve) => s.once('raceWillClose', resolve));
    child.kill('SIGTERM');
    await closing;
    s.disconnect();
    assert.deepEqual(await exited, { code: 0, signal: null });
    assert.equal(out.split('\n').filter(Boolean).length, 1);
    assert.ok(fs.existsSync(path.join(dataDir, 'records.sqlite')));
  } finally {
    child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});

test('bin/server.js refuses an unknown option with exit 2', async () => {
  const child = spawn(process.execPath, [SERVER, '--bogus'], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.resume();
  child.stderr.resume();
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 2);
});
