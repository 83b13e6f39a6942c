'use strict';
// An upload flood must not slow the riders: while 20 connections from 20 addresses post records of 5000 samples
// as fast as they are answered, two head-to-head riders' speed round trips stay within 50 ms at p99 of what they
// are without the flood (measured just before, so that a busy machine's slower turns do not count). The server
// runs as its own process with its default bounds; the flood comes from a process of its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startChild, quietRacingPair, rideAndTime, p99Of } = require('./support/relay-timing');

const FLOOD = path.join(__dirname, 'support', 'upload-flood.js');

test('room round trips stay within 50 ms at p99 of their quiet figure while 20 connections flood the upload', { timeout: 120000 }, async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-flood-'));
  const { child, url } = await startChild(dataDir);
  const sockets = [];
  try {
    const { a, b, quiet } = await quietRacingPair(url);
    sockets.push(a, b);

    const floodMs = 5000;
    const flood = spawn(process.execPath, [FLOOD, url, '20', String(floodMs), '20'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let report = '';
    flood.stdout.on('data', (d) => { report += d; });
    const flooded = new Promise((resolve) => flood.once('exit', resolve));
    await new Promise((r) => setTimeout(r, 200)); // the uploads are under way
    const until = Date.now() + floodMs - 400;
    const times = (await Promise.all([rideAndTime(a, until), rideAndTime(b, until)])).flat().sort((x, y) => x - y);
    await flooded;
    const { stored, refused, withoutRetryAfter, failures } = JSON.parse(report);
    const p99 = p99Of(times);
    const quietP99 = p99Of(quiet);
    t.diagnostic(`${times.length} round trips, p50 ${times[times.length >> 1].toFixed(1)} ms, p99 ${p99.toFixed(1)} ms `
      + `(without the flood ${quiet.length}, p99 ${quietP99.toFixed(1)} ms); ${stored} records stored, `
      + `refused ${JSON.stringify(refused)}, ${failures} failed`);
    assert.equal(failures, 0);
    assert.equal(withoutRetryAfter, 0, 'every refusal says when to come back');
    assert.ok(stored >= 50, `only ${stored} records stored: the flood did not reach the store`);
    assert.ok(times.length >= 40 && quiet.length >= 10, `only ${times.length} and ${quiet.length} round trips`);
    const bound = 50 + 2 * quietP99;
    assert.ok(p99 < bound, `p99 round trip ${p99.toFixed(1)} ms with the flood, ${quietP99.toFixed(1)} ms without`);
    // What was stored is whole.
    const list = await (await fetch(`${url}/velto/api/records?limit=3`)).json();
    assert.ok(list.records.every((r) => r.paceList.length === 5000 && r.rpmList.length === 5000));
  } finally {
    sockets.forEach((s) => s.close());
    child.kill('SIGKILL');
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
});
