'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startTestServer } = require('./helpers');

const GOOD = {
  accountId: '10086',
  startTime: '2024-05-01 07:30:05',
  sumMileage: '12.50',
  sumDuration: '1800',
  sumCalorie: '123.4',
  deviceType: '1',
  turns: '0',
  paceList: '20.5,25,30.25',
  rpmList: '60,72,80',
};

function post(url, fields, type = 'application/x-www-form-urlencoded', headers = {}) {
  const body = typeof fields === 'string' ? fields : new URLSearchParams(fields).toString();
  return fetch(`${url}/velto/api/saveUserSportData`, { method: 'POST', headers: { 'Content-Type': type, ...headers }, body });
}

async function list(url, query = '') {
  const res = await fetch(`${url}/velto/api/records${query}`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  return (await res.json()).records;
}

let srv;
test.before(async () => { srv = await startTestServer(); });
test.after(async () => { await srv.stop(); });

test('a valid record is stored and then listed, also by account', async () => {
  const res = await post(srv.url, GOOD);
  assert.equal(res.status, 200);
  const body = await res.json();
  assert.equal(body.ok, true);
  assert.ok(Number.isInteger(body.id));
  const res2 = await post(srv.url, { ...GOOD, accountId: 'other', deviceType: '2', paceList: '', rpmList: '' });
  assert.equal(res2.status, 200);

  const all = await list(srv.url);
  assert.ok(all.length >= 2);
  const mine = await list(srv.url, '?accountId=10086');
  const rec = mine.find((r) => r.id === body.id);
  assert.deepEqual(rec && { ...rec, receivedAt: undefined }, {
    id: body.id, accountId: '10086', startTime: '2024-05-01 07:30:05', sumMileage: '12.50', sumDuration: 1800,
    sumCalorie: '123.4', deviceType: 1, turns: 0, speedUnit: 'km/h', paceList: ['20.5', '25', '30.25'],
    rpmList: ['60', '72', '80'], receivedAt: undefined,
  });
  assert.ok(mine.every((r) => r.accountId === '10086'));
  const other = await list(srv.url, '?accountId=other');
  assert.deepEqual(other[0].paceList, []);
  assert.equal(other[0].deviceType, 2);
});

test('one idempotency key stores one record however often it comes; a bad key stores nothing', async () => {
  const form = 'application/x-www-form-urlencoded';
  const mine = { ...GOOD, accountId: 'idem-1' };
  const key = '0123456789abcdef0123456789abcdef';
  const first = await (await post(srv.url, mine, form, { 'Idempotency-Key': key })).json();
  const again = await post(srv.url, { ...mine, sumMileage: '99' }, form, { 'Idempotency-Key': key });
  assert.equal(again.status, 200);
  assert.deepEqual(await again.json(), { ok: true, id: first.id, duplicate: true });
  const other = await (await post(srv.url, mine, form, { 'Idempotency-Key': 'another-key_1' })).json();
  assert.notEqual(other.id, first.id);
  const plain = await (await post(srv.url, mine, form)).json();
  assert.equal(plain.duplicate, undefined);
  for (const bad of ['', 'has space', 'x'.repeat(129), 'semi;colon']) {
    const res = await post(srv.url, mine, form, { 'Idempotency-Key': bad });
    assert.equal(res.status, 400, JSON.stringify(bad));
    assert.equal((await res.json()).error, 'invalid idempotency key');
  }
  const stored = await list(srv.url, '?accountId=idem-1');
  assert.equal(stored.length, 3);
  assert.equal(stored.find((r) => r.id === first.id).sumMileage, '12.50');
});

test('an invalid field is answered 400 naming the field, and nothing is stored', async () => {
  const before = (await list(srv.url)).length;
  const cases = [
    ['accountId', { accountId: '' }], ['accountId', { accountId: 'x'.repeat(65) }],
    ['startTime', { startTime: '2024-5-1 7:30:05' }], ['startTime', { startTime: '2024-02-30 10:00:00' }],
    ['startTime', { startTime: '2024-05-01T07:30:05' }], ['startTime', { startTime: '2024-05-01 24:00:00' }],
    ['sumMileage', { sumMileage: 'far' }], ['sumMileage', { sumMileage: '-1' }], ['sumMileage', { sumMileage: '1e3' }],
    ['sumDuration', { sumDuration: '12.5' }], ['sumDuration', { sumDuration: '' }],
    ['sumCalorie', { sumCalorie: 'k'.repeat(65) }], ['deviceType', { deviceType: '3' }], ['deviceType', { deviceType: 'bike' }],
    ['turns', { turns: '1.5' }], ['paceList', { paceList: Array(5001).fill('1').join(',') }],
    ['rpmList', { rpmList: `60,${'r'.repeat(65)}` }], ['rpmList', { rpmList: Array(5001).fill('1').join(',') }],
  ];
  for (const [field, change] of cases) {
    const res = await post(srv.url, { ...GOOD, ...change });
    assert.equal(res.status, 400, `${field} ${JSON.stringify(change)}`);
    const body = await res.json();
    assert.equal(body.ok, false);
    assert.equal(body.field, field, JSON.stringify(change));
  }
  for (const field of Object.keys(GOOD)) {
    const fields = { ...GOOD };
    delete fields[field];
    const res = await post(srv.url, fields);
    assert.equal(res.status, 400);
    assert.equal((await res.json()).field, field);
  }
  const dup = await post(srv.url, `${new URLSearchParams(GOOD)}&turns=5`);
  assert.equal(dup.status, 400);
  assert.equal((await dup.json()).field, 'turns');
  const json = await post(srv.url, JSON.stringify(GOOD), 'application/json');
  assert.equal(json.status, 415);
  const big = await post(srv.url, { ...GOOD, paceList: Array(60000).fill('1.5').join(',') });
  assert.equal(big.status, 413);
  const get = await fetch(`${srv.url}/velto/api/saveUserSportData`);
  assert.equal(get.status, 405);
  assert.equal((await list(srv.url)).length, before);
});

test('texts the module shows are stored as sent: calorie and cadence as any text, negative speeds', async () => {
  const sent = { ...GOOD, sumCalorie: '14.5 kcal', paceList: '-3.5,0,+2,12.', rpmList: '60 rpm,,nan,72' };
  const res = await post(srv.url, sent);
  assert.equal(res.status, 200);
  const body = await res.json();
  assert.deepEqual(body, { ok: true, id: body.id });
  const rec = (await list(srv.url)).find((r) => r.id === body.id);
  assert.equal(rec.sumCalorie, '14.5 kcal');
  assert.deepEqual(rec.paceList, ['-3.5', '0', '+2', '12.']);
  assert.deepEqual(rec.rpmList, ['60 rpm', '', 'nan', '72']);
});

test('speed samples that are no finite number are stored empty, and the answer says which', async () => {
  const res = await post(srv.url, { ...GOOD, paceList: '20,nan,-5,Infinity,1e3,,abc,1e999' });
  assert.equal(res.status, 200);
  const body = await res.json();
  assert.equal(body.ok, true);
  assert.deepEqual(body.changed, [{
    field: 'paceList', stored: '', count: 5, indexes: [1, 3, 4, 6, 7], reason: 'not a finite number',
  }]);
  const rec = (await list(srv.url)).find((r) => r.id === body.id);
  assert.deepEqual(rec.paceList, ['20', '', '-5', '', '', '', '', '']);
  assert.deepEqual(rec.rpmList, ['60', '72', '80']);
});

test('the records page draws each ride\'s speed and cadence as inline SVG, without scripts', async () => {
  await post(srv.url, { ...GOOD, accountId: '<b>bold</b>' });
  const res = await fetch(`${srv.url}/`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^text\/html/);
  const html = await res.text();
  assert.match(html, /<svg[^>]*aria-label="speed \(km\/h\)"/);
  assert.match(html, /<svg[^>]*aria-label="cadence \(rpm\)"/);
  assert.match(html, /<path class="series"[^>]* d="M[\d.]+ [\d.]+L/);
  assert.doesNotMatch(html, /<script/i);
  assert.doesNotMatch(html, /<b>bold<\/b>/);
  assert.match(html, /&lt;b&gt;bold&lt;\/b&gt;/);
  assert.match(res.headers.get('content-security-policy'), /default-src 'none'/);
});

test('the records list comes in pages: limit, before and nextBefore; bad queries are 400', async () => {
  const ids = [];
  for (let i = 0; i < 5; i++) ids.push((await (await post(srv.url, { ...GOOD, accountId: 'pager', turns: String(i) })).json()).id);
  const res = await fetch(`${srv.url}/velto/api/records?accountId=pager&limit=2`);
  const first = await res.json();
  assert.deepEqual(first.records.map((r) => r.id), [ids[4], ids[3]]);
  assert.equal(first.nextBefore, ids[3]);
  assert.deepEqual(first.records[0].paceList, ['20.5', '25', '30.25']);
  const rest = await (await fetch(`${srv.url}/velto/api/records?accountId=pager&before=${first.nextBefore}`)).json();
  assert.deepEqual(rest, { records: [ids[2], ids[1], ids[0]].map((id) => rest.records.find((r) => r.id === id)) });
  assert.equal(rest.records.length, 3);
  for (const q of ['limit=0', 'limit=101', 'limit=x', 'before=-1', 'before=1.5', 'before=abc']) {
    assert.equal((await fetch(`${srv.url}/velto/api/records?${q}`)).status, 400, q);
  }
  for (const q of ['units=furlongs', 'before=0', 'after=x', 'before=2&after=1']) {
    assert.equal((await fetch(`${srv.url}/?${q}`)).status, 400, q);
  }
});

test('a database of the first version, one row per sample, is carried over whole when opened', async () => {
  const Database = require('better-sqlite3');
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ride-backend-old-'));
  const db = new Database(path.join(dir, 'records.sqlite'));
  db.exec(`CREATE TABLE records (id INTEGER PRIMARY KEY AUTOINCREMENT, account_id TEXT NOT NULL, start_time TEXT NOT NULL,
    sum_mileage TEXT NOT NULL, sum_duration INTEGER NOT NULL, sum_calorie TEXT NOT NULL, device_type INTEGER NOT NULL,
    turns INTEGER NOT NULL, received_at TEXT NOT NULL);
  CREATE TABLE samples (record_id INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
    kind TEXT NOT NULL CHECK (kind IN ('pace', 'rpm')), idx INTEGER NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY (record_id, kind, idx)) WITHOUT ROWID;
  INSERT INTO records VALUES (1, 'old', '2023-12-31 23:00:00', '3.25', 600, '50.5', 2, 40, '2024-01-01T00:00:00Z');
  INSERT INTO records VALUES (2, 'old', '2024-01-01 08:00:00', '1.00', 60, '5', 1, 0, '2024-01-01T09:00:00Z');
  INSERT INTO samples VALUES (1, 'pace', 1, '11.5'), (1, 'pace', 0, '10'), (1, 'rpm', 0, '22');`);
  db.close();
  const old = await startTestServer({ dataDir: dir });
  try {
    const records = await list(old.url, '?accountId=old');
    assert.deepEqual(records.map((r) => [r.id, r.paceList, r.rpmList, r.receivedAt]), [
      [2, [], [], '2024-01-01T09:00:00Z'], [1, ['10', '11.5'], ['22'], '2024-01-01T00:00:00Z']]);
    const html = await (await fetch(`${old.url}/?accountId=old`)).text();
    assert.match(html, /Week of 2023-12-25 <span class="total">1 ride · 3\.25 km · 0:10:00 · 50\.5 kcal/);
    assert.match(html, /Week of 2024-01-01 <span class="total">1 ride · 1\.00 km/);
    assert.match(html, /aria-label="stroke rate \(strokes\/min\)"/);
    const check = new Database(path.join(dir, 'records.sqlite'), { readonly: true });
    assert.equal(check.prepare("SELECT count(*) AS n FROM sqlite_master WHERE name = 'samples'").get().n, 0);
    check.close();
  } finally {
    await old.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function jpegInfo(buf) {
  assert.equal(buf[0], 0xff);
  assert.equal(buf[1], 0xd8);
  assert.equal(buf[buf.length - 2], 0xff);
  assert.equal(buf[buf.length - 1], 0xd9);
  let i = 2;
  const seen = [];
  while (i < buf.length) {
    assert.equal(buf[i], 0xff, `marker at ${i}`);
    const m = buf[i + 1];
    const len = buf.readUInt16BE(i + 2);
    seen.push(m);
    if (m === 0xc0) {
      const info = { height: buf.readUInt16BE(i + 5), width: buf.readUInt16BE(i + 7), components: buf[i + 9] };
      if (seen.includes(0xdb) && seen.includes(0xe0)) info.ok = true;
      return info;
    }
    i += 2 + len;
  }
  throw new Error('no SOF0');
}

test('avatars 0 to 31 are JPEG pictures, the query string is ignored, other names are 404', async () => {
  const bodies = new Set();
  for (let n = 0; n < 32; n++) {
    const res = await fetch(`${srv.url}/avatars/${n}.jpg?imageMogr2/format/jpg/quality/40`);
    assert.equal(res.status, 200, `avatar ${n}`);
    assert.equal(res.headers.get('content-type'), 'image/jpeg');
    const buf = Buffer.from(await res.arrayBuffer());
    const info = jpegInfo(buf);
    assert.deepEqual(info, { height: 96, width: 96, components: 3, ok: true });
    bodies.add(buf.toString('base64'));
  }
  assert.equal(bodies.size, 32);
  const plain = await fetch(`${srv.url}/avatars/7.jpg`);
  const queried = await fetch(`${srv.url}/avatars/7.jpg?x=1`);
  assert.deepEqual(Buffer.from(await plain.arrayBuffer()), Buffer.from(await queried.arrayBuffer()));
  for (const p of ['/avatars/32.jpg', '/avatars/07.jpg', '/avatars/-1.jpg', '/avatars/a.jpg', '/avatars/1.png',
    '/avatars/', '/avatars/1.jpg/x', '/nothing', '/velto/api/other']) {
    const res = await fetch(`${srv.url}${p}`);
    assert.equal(res.status, 404, p);
  }
});
