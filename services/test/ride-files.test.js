'use strict';
// A stored ride as the files riders take elsewhere: FIT, read back by the FIT SDK's decoder and by a second,
// independent decoder, and CSV. The rides come from the real module replaying recorded machine sessions against
// this server (a bike ride, a rowing session, and a ride whose module stopped mid-ride and sent it at its next
// start), and from forms no module sends: empty lists, and numbers past every field's range.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { Decoder, Stream } = require('@garmin/fitsdk');
const FitParser = require('fit-file-parser').default;
const { startTestServer } = require('./helpers');

const RIDE = process.env.RIDE_BINARY || path.join(__dirname, '..', '..', 'build', 'ride');
// The recorded sessions live in shared/ beside the work tree.
const DATA = [path.join(__dirname, '..', '..', '..', 'shared', 'data'), '/work/shared/data'].find((d) => fs.existsSync(d))
  || path.join(__dirname, '..', '..', '..', 'shared', 'data');
const BIKE = path.join(DATA, 'ride-powertap-2009.telemetry');
const ROWING = path.join(DATA, 'row-rp3-2016.telemetry');
const noModule = fs.existsSync(RIDE) ? false : `no module binary at ${RIDE} (./run build makes it)`;
const noData = fs.existsSync(BIKE) && fs.existsSync(ROWING) ? false : `no recorded sessions in ${DATA}`;

/** Run the module's simulated host against `srv`; resolves to its output once it exits 0. */
function runModule(srv, dataDir, args) {
  const all = ['--host', 'sim', '--headless', '--virtual-time', '--seed', '3', '--data-dir', dataDir,
    '--web-base-url', `${srv.url}/velto/api`, '--room-server-url', `ws://127.0.0.1:${srv.port}`, ...args];
  return new Promise((resolve, reject) => {
    const child = spawn(RIDE, all, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`ride exited ${code}: ${out}`))));
  });
}

async function records(srv) {
  return (await (await fetch(`${srv.url}/velto/api/records`)).json()).records;
}

async function download(srv, id, kind) {
  const res = await fetch(`${srv.url}/velto/api/records/${id}.${kind}`);
  assert.equal(res.status, 200, `${kind} of record ${id}`);
  assert.match(res.headers.get('content-disposition'), new RegExp(`attachment; filename="ride-${id}\\.${kind}"`));
  return Buffer.from(await res.arrayBuffer());
}

function decodeWithSdk(bytes) {
  const decoder = new Decoder(Stream.fromByteArray([...bytes]));
  assert.ok(decoder.isFIT(), 'a FIT file');
  assert.ok(decoder.checkIntegrity(), 'header, size and CRC check out');
  const { messages, errors } = decoder.read();
  assert.deepEqual(errors, []);
  messages.recordMesgs = messages.recordMesgs || []; // absent when the ride has no samples
  return messages;
}

function decodeWithParser(bytes) {
  return new Promise((resolve, reject) => {
    new FitParser({ force: false, speedUnit: 'm/s', lengthUnit: 'm', mode: 'list' })
      .parse(bytes, (err, data) => (err ? reject(new Error(err)) : resolve(data)));
  });
}

const near = (actual, expected, tolerance, what) => assert.ok(Math.abs(actual - expected) <= tolerance,
  `${what}: ${actual}, expected ${expected} (within ${tolerance})`);
const seconds = (d) => d.getTime() / 1000;
const startOf = (rec) => Date.parse(`${rec.startTime.replace(' ', 'T')}Z`) / 1000;

/**
 * The FIT file of a stored record says what the record says, to both decoders; and the CSV has one row per
 * sample with the same numbers.
 */
async function checkFiles(srv, rec, { kmhPerUnit = 1 } = {}) {
  const fit = await download(srv, rec.id, 'fit');
  const m = decodeWithSdk(fit);
  const rowing = rec.deviceType === 2;
  const n = Math.max(rec.paceList.length, rec.rpmList.length);
  const start = startOf(rec);
  const end = start + Math.max(rec.sumDuration, (n - 1) * 10);

  assert.equal(m.fileIdMesgs[0].type, 'activity');
  assert.equal(m.deviceInfoMesgs[0].deviceIndex, 'creator');
  const timer = m.eventMesgs.filter((e) => e.event === 'timer').map((e) => [e.eventType, seconds(e.timestamp)]);
  assert.deepEqual(timer, [['start', start], ['stopAll', end]]);

  const samples = m.recordMesgs;
  assert.equal(samples.length, n, 'one record per sample');
  const speeds = rec.paceList.map((t) => (t === '' ? null : Math.max(0, (Number(t) * kmhPerUnit) / 3.6)));
  samples.forEach((s, i) => {
    const t = seconds(s.timestamp);
    assert.ok(t >= start && t <= end && (i === 0 ? t === start : t > seconds(samples[i - 1].timestamp)),
      `sample ${i} at ${t - start} s`);
    if (speeds[i] === null || speeds[i] === undefined) assert.equal(s.speed, undefined, `speed ${i}`);
    else near(s.speed, speeds[i], 0.0005, `speed ${i}`);
    const cadence = Number.parseFloat(rec.rpmList[i]);
    if (Number.isFinite(cadence)) assert.equal(s.cadence, Math.round(cadence), `cadence ${i}`);
    else assert.equal(s.cadence, undefined, `cadence ${i}`);
  });
  // Distance: the speeds integrated over time, all scaled by one factor so that the ride ends at its total.
  const total = Number(rec.sumMileage) * 1000;
  const factors = [];
  for (let i = 1; i < n; i++) {
    assert.ok(samples[i].distance >= samples[i - 1].distance, `distance ${i} goes on`);
    const covered = (((speeds[i - 1] || 0) + (speeds[i] || 0)) / 2)
      * (seconds(samples[i].timestamp) - seconds(samples[i - 1].timestamp));
    if (covered > 5) factors.push((samples[i].distance - samples[i - 1].distance) / covered);
  }
  if (n > 0) assert.ok(samples[n - 1].distance <= total + 0.01, 'within the total');
  for (const f of factors) near(f, factors[0], 0.01 * factors[0] + 0.002, 'scale of the distance');

  const [session] = m.sessionMesgs;
  assert.equal(m.sessionMesgs.length, 1);
  assert.equal(m.lapMesgs.length, 1);
  assert.deepEqual([session.sport, session.subSport], rowing ? ['rowing', 'indoorRowing'] : ['cycling', 'indoorCycling']);
  assert.equal(session.totalElapsedTime, end - start);
  assert.equal(session.totalTimerTime, end - start);
  near(session.totalDistance, total, 0.005, 'total distance');
  assert.equal(session.totalCalories, /^\d+(\.\d+)?$/.test(rec.sumCalorie) ? Math.round(Number(rec.sumCalorie)) : undefined);
  const known = speeds.filter((v) => v !== null);
  if (known.length) near(session.maxSpeed, Math.max(...known), 0.0005, 'max speed');
  if (end > start) near(session.avgSpeed, total / (end - start), 0.0005, 'average speed');
  assert.equal(session.totalStrokes, rowing ? rec.turns : undefined);
  assert.equal(m.lapMesgs[0].totalDistance, session.totalDistance);
  assert.deepEqual([m.activityMesgs[0].numSessions, m.activityMesgs[0].type], [1, 'manual']);

  // The second decoder reads the same.
  const other = await decodeWithParser(fit);
  assert.equal(other.records.length, n);
  other.records.forEach((r, i) => {
    if (samples[i].speed !== undefined) near(r.speed, samples[i].speed, 0.0005, `second decoder's speed ${i}`);
    near(r.distance, samples[i].distance, 0.005, `second decoder's distance ${i}`);
  });
  assert.equal(other.sessions[0].sport, rowing ? 'rowing' : 'cycling');
  assert.equal(other.sessions[0].sub_sport, rowing ? 'indoor_rowing' : 'indoor_cycling');
  near(other.sessions[0].total_distance, session.totalDistance, 0.005, "second decoder's total");
  assert.equal(other.sessions[0].total_elapsed_time, session.totalElapsedTime);

  // CSV: a header, then a row per sample with the FIT file's numbers.
  const lines = (await download(srv, rec.id, 'csv')).toString('utf8').split('\r\n');
  assert.equal(lines.pop(), '');
  assert.equal(lines[0], `time,elapsed_s,speed_${rec.speedUnit === 'mph' ? 'mph' : 'kmh'},speed_m_s,cadence,distance_m`);
  assert.equal(lines.length, n + 1);
  lines.slice(1).forEach((line, i) => {
    const [time, elapsed, , mps, , dist] = line.split(',');
    assert.equal(Number(elapsed), seconds(samples[i].timestamp) - start);
    assert.equal(time.length, 19);
    if (samples[i].speed !== undefined) near(Number(mps), samples[i].speed, 0.001, `csv speed ${i}`);
    near(Number(dist), samples[i].distance, 0.06, `csv distance ${i}`);
  });
  return { m, samples };
}

test('rides the module replayed and sent, a bike ride and a rowing session, give FIT and CSV files that say what the records say', { skip: noModule || noData, timeout: 120000 }, async () => {
  const srv = await startTestServer();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-files-'));
  try {
    await runModule(srv, path.join(dir, 'bike'), ['--scene', '1', '--replay', BIKE]);
    await runModule(srv, path.join(dir, 'boat'), ['--scene', '7', '--replay', ROWING]);
    const [boat, bike] = await records(srv);
    assert.deepEqual([bike.deviceType, boat.deviceType], [1, 2]);
    assert.ok(bike.paceList.length > 5 && boat.paceList.length > 5 && boat.turns > 100, 'real rides with samples');
    await checkFiles(srv, bike);
    const { m } = await checkFiles(srv, boat);
    assert.equal(m.sessionMesgs[0].totalStrokes, boat.turns);
  } finally {
    await srv.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a ride the module recovered after it stopped mid-ride gives valid files too', { skip: noModule || noData, timeout: 120000 }, async () => {
  const srv = await startTestServer();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-files-'));
  try {
    // The module stops two and a half minutes in; its next start sends the ride it journaled, then its own.
    await runModule(srv, dir, ['--scene', '1', '--replay', BIKE, '--quit-after', '150']);
    assert.deepEqual(await records(srv), []);
    await runModule(srv, dir, ['--scene', '1']);
    const list = await records(srv);
    assert.equal(list.length, 2);
    const recovered = list[1];
    assert.ok(recovered.sumDuration < 150 && recovered.paceList.length > 3, JSON.stringify(recovered));
    await checkFiles(srv, recovered);
  } finally {
    await srv.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

const FORM = {
  accountId: 'files', startTime: '2024-05-01 07:30:05', sumMileage: '12.50', sumDuration: '1800', sumCalorie: '123.4',
  deviceType: '1', turns: '0', paceList: '20.5,25,30.25', rpmList: '60,72,80',
};

async function post(srv, fields) {
  const res = await fetch(`${srv.url}/velto/api/saveUserSportData`, {
    method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: new URLSearchParams(fields),
  });
  assert.equal(res.status, 200);
  return (await res.json()).id;
}

test('records no module sends still give files that decode: empty lists, odd texts, every number past its range', async () => {
  const srv = await startTestServer();
  try {
    const cases = [
      ['empty lists', { paceList: '', rpmList: '' }],
      ['no duration', { sumDuration: '0', paceList: '', rpmList: '' }],
      ['calories with a unit, cadence texts, a negative speed', {
        sumCalorie: '14.5 kcal', paceList: '-3.5,,12.,20', rpmList: '60 rpm,nan,,72',
      }],
      ['lists of different lengths, shorter than the ride', { sumDuration: '3600', paceList: '10,20,30,40', rpmList: '50' }],
      ['the rowing machine in miles per hour', { deviceType: '2', turns: '480', speedUnit: 'mph', paceList: '5,6.5,7' }],
      ['numbers past every field', {
        startTime: '0001-01-01 00:00:00', sumMileage: '999999999.999999', sumDuration: '999999999',
        sumCalorie: '99999999', deviceType: '2', turns: '999999999', paceList: '99999,1e3,5', rpmList: '300,-4,1e9',
      }],
      ['the far future', { startTime: '9999-12-31 23:59:59' }],
    ];
    for (const [what, change] of cases) {
      const id = await post(srv, { ...FORM, ...change });
      const rec = await (await fetch(`${srv.url}/velto/api/records/${id}`)).json();
      const bytes = await download(srv, id, 'fit');
      const m = decodeWithSdk(bytes);
      const other = await decodeWithParser(bytes);
      const n = Math.max(rec.paceList.length, rec.rpmList.length);
      assert.equal(m.recordMesgs.length, n, what);
      assert.equal((other.records || []).length, n, what);
      assert.equal(m.sessionMesgs.length, 1, what);
      const s = m.sessionMesgs[0];
      for (const r of m.recordMesgs) {
        assert.ok(r.speed === undefined || (r.speed >= 0 && r.speed <= 65.534), `${what}: speed ${r.speed}`);
        assert.ok(r.cadence === undefined || (r.cadence >= 0 && r.cadence <= 254), `${what}: cadence ${r.cadence}`);
      }
      if (what === 'empty lists') {
        assert.deepEqual([s.totalDistance, s.totalElapsedTime, s.totalCalories, s.maxSpeed], [12500, 1800, 123, undefined]);
      }
      if (what === 'calories with a unit, cadence texts, a negative speed') {
        assert.equal(s.totalCalories, 15);
        assert.deepEqual(m.recordMesgs.map((r) => [r.speed, r.cadence]),
          [[0, 60], [undefined, undefined], [3.333, undefined], [5.556, 72]]);
      }
      if (what === 'the rowing machine in miles per hour') {
        assert.deepEqual(m.recordMesgs.map((r) => r.speed), [2.235, 2.906, 3.129]);
        assert.equal(s.totalStrokes, 480);
      }
      if (what === 'lists of different lengths, shorter than the ride') {
        assert.equal(seconds(m.recordMesgs[3].timestamp) - seconds(m.recordMesgs[0].timestamp), 2700);
        assert.deepEqual(m.recordMesgs.map((r) => r.cadence), [50, undefined, undefined, undefined]);
      }
      const csv = (await download(srv, id, 'csv')).toString('utf8').trim().split('\r\n');
      assert.equal(csv.length, n + 1, what);
      assert.ok(csv.slice(1).every((l) => !/^[=+@]|,[=+@]/.test(l)), `${what}: no cell starts a formula`);
    }
    for (const p of ['/velto/api/records/999999.fit', '/velto/api/records/0.fit', '/velto/api/records/x.fit',
      '/velto/api/records/1.gpx', '/velto/api/records/1.fit/x']) {
      assert.equal((await fetch(`${srv.url}${p}`)).status, 404, p);
    }
    assert.equal((await fetch(`${srv.url}/velto/api/records/1.fit`, { method: 'POST' })).status, 405);
  } finally {
    await srv.stop();
  }
});
