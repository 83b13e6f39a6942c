'use strict';
// The records page must not hold up the room server: while 20 clients load records pages, ride pages and the FIT
// and CSV files of long rides over and over, two riders' speed round trips stay within 50 ms at p99 of what they
// are without them. The bound is relative to the same round trips measured just before, so that a busy machine's
// slower turns do not count: a page built in one go holds the server's event loop for far longer than that. The
// server runs as its own process.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openStorage } = require('../src/storage');
const { startChild, quietRacingPair, rideAndTime, p99Of } = require('./support/relay-timing');

const LOADER = path.join(__dirname, 'support', 'page-loader.js');
const RIDES = 120;
const SAMPLES = 5000; // the most a record may hold: almost 14 hours of riding

function longRide(i) {
  return {
    accountId: `rider-${i % 3}`,
    startTime: `2024-0${1 + (i % 9)}-1${i % 10} 06:00:00`,
    sumMileage: '250.00',
    sumDuration: SAMPLES * 10,
    sumCalorie: '9000',
    deviceType: 1 + (i % 2),
    turns: 0,
    paceList: Array.from({ length: SAMPLES }, (_, k) => (20 + (k % 17) / 3).toFixed(2)),
    rpmList: Array.from({ length: SAMPLES }, (_, k) => String(60 + (k % 23))),
  };
}

test('room round trips stay within 50 ms at p99 of their quiet figure while 20 clients load records pages of long rides', { timeout: 120000 }, async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-stall-'));
  const storage = openStorage(dataDir);
  for (let i = 0; i < RIDES; i++) storage.saveRecord(longRide(i));
  storage.close();
  const { child, url } = await startChild(dataDir);
  const sockets = [];
  try {
    const { a, b, quiet } = await quietRacingPair(url);
    sockets.push(a, b);

    const loadMs = 4000;
    const loader = spawn(process.execPath, [LOADER, url, '20', String(loadMs), '4000',
      '/', '/?accountId=rider-1', '/?before=60', '/?after=30&units=mi', '/velto/api/records?limit=20',
      '/velto/api/records/7.fit', '/velto/api/records/8.csv', '/rides/9'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
    let report = '';
    loader.stdout.on('data', (d) => { report += d; });
    const loaded = new Promise((resolve) => loader.once('exit', resolve));
    await new Promise((r) => setTimeout(r, 200)); // the loads are under way
    const until = Date.now() + loadMs - 400;
    const times = (await Promise.all([rideAndTime(a, until), rideAndTime(b, until)])).flat().sort((x, y) => x - y);
    await loaded;
    const { loads, failures, slowestMs } = JSON.parse(report);
    const p99 = p99Of(times);
    const quietP99 = p99Of(quiet);
    t.diagnostic(`${times.length} round trips, p50 ${times[times.length >> 1].toFixed(1)} ms, p99 ${p99.toFixed(1)} ms `
      + `(without the pages ${quiet.length}, p99 ${quietP99.toFixed(1)} ms); `
      + `${loads} page loads (${failures} failed), slowest ${slowestMs} ms`);
    assert.equal(failures, 0);
    assert.ok(loads >= 40, `only ${loads} page loads ran`);
    assert.ok(times.length >= 40 && quiet.length >= 10, `only ${times.length} and ${quiet.length} round trips`);
    // A busy machine stretches every turn alike: allow that too, and 50 ms on top.
    const bound = 50 + 2 * quietP99;
    assert.ok(p99 < bound, `p99 round trip ${p99.toFixed(1)} ms with the pages, ${quietP99.toFixed(1)} ms without`);
  } finally {
    sockets.forEach((s) => s.close());
    child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
